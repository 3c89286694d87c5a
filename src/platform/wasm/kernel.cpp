/*
 * Host functions that let a module exchange bytes with its plugin, log and send HTTP requests.
 * Bytes cross as numbered blocks: the module copies its memory into one with block_new and passes
 * the number on, or gets a number and copies the block out with block_take. Input, output, error
 * and HTTP status live in the plugin's current Exchange, so they last for one export call.
 * KernelFunctions lists each function with the name and signature under which a module imports it.
 */
#include "platform/wasm/kernel.h"

#include <algorithm>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/url/url.h"
#include "platform/http/client.h"
#include "platform/http/transport.h"

namespace qx::wasm {
namespace {

constexpr std::string_view kKernel = "kernel";
constexpr uint64_t kNothing = 0;

// Copies the bytes, so the block is good even after the module overwrites or grows its memory. A
// range outside the memory aborts the call.
Result<Block> blockNew(Plugin& plugin, Arguments arguments) {
  const std::span<char> source = QX_TRY(plugin.Memory(arguments[0], arguments[1]));
  return plugin.NewBlock({source.begin(), source.end()});
}

// Leaves the block in place, so a module can ask for the length, make room and then take the
// bytes.
Result<uint64_t> blockLength(Plugin& plugin, Arguments arguments) {
  const auto found = plugin.Current().Blocks.find(arguments[0]);
  if (found == plugin.Current().Blocks.end()) return Fail("no block {}", arguments[0]);
  return found->second.size();
}

Result<uint64_t> blockTake(Plugin& plugin, Arguments arguments) {
  // Taken first because its size decides how much memory is checked. If the range does not fit,
  // the block is gone, but the failure ends the export call anyway.
  const std::string bytes = QX_TRY(plugin.TakeBlock(arguments[0]));
  std::copy(bytes.begin(), bytes.end(), QX_TRY(plugin.Memory(arguments[1], bytes.size())).begin());
  return kNothing;
}

// Gives a copy under a new number each time, so a module may ask more than once. Empty input gets
// a block as well.
Result<Block> input(Plugin& plugin, Arguments) { return plugin.NewBlock(plugin.Current().Input); }
Result<Block> lastFailure(Plugin& plugin, Arguments) { return plugin.NewBlock(plugin.Current().LastFailure); }

Result<uint64_t> setOutput(Plugin& plugin, Arguments arguments) {
  plugin.Current().Output = QX_TRY(plugin.TakeBlock(arguments[0]));
  return kNothing;
}

// Does not end the call: Plugin::Call looks at the error once the export is done. Even an empty
// text counts as one.
Result<uint64_t> setError(Plugin& plugin, Arguments arguments) {
  plugin.Current().Error = QX_TRY(plugin.TakeBlock(arguments[0]));
  return kNothing;
}

Result<uint64_t> logEnabled(Plugin&, Arguments) { return log::Enabled(log::Level::kDebug); }

Result<uint64_t> logLine(Plugin& plugin, Arguments arguments) {
  log::Debug(QX_TRY(plugin.TakeBlock(arguments[0])), {{"data_source", "wasm"}});
  return kNothing;
}

// Expects the host in lower case, as send passes it. Patterns are compared as they are, so one
// with capitals matches nothing.
bool isAllowed(const std::vector<std::string>& patterns, std::string_view host) {
  // Only plain names, so that the HTTP library cannot read another host out of the same text.
  if (!text::ContainsOnly(host, "abcdefghijklmnopqrstuvwxyz0123456789.-_")) return false;
  return std::any_of(patterns.begin(), patterns.end(), [&](std::string_view pattern) {
    if (!pattern.starts_with("*.")) return host == pattern;
    // Keeps the dot: "*.example.com" asks for the ending ".example.com", which "a.example.com" has
    // and "badexample.com" has not. The length rule turns away ".example.com" itself, with nothing
    // before the dot.
    return host.size() >= pattern.size() && host.ends_with(pattern.substr(1));
  });
}

// A redirect comes back like any other reply: followed here, it could lead to a host outside the list.
Result<http::Response> send(const std::vector<std::string>& allowedHosts, Inputs parts) {
  // The parts are method, URL, header lines and body. The request is built from this parsed URL,
  // not from the module's text, so the check and the request go by the same reading.
  const url::URL target = QX_TRY(url::Parse(parts[1]));
  if (!isAllowed(allowedHosts, text::ToLower(target.Hostname()))) {
    return Fail("HTTP request to {} is not allowed", Quote(target.Hostname()));
  }
  http::Request request{.Method = parts[0],
                        .URL = target.String(),
                        .Body = parts[3],
                        .Context = task::Context().WithTimeout(http::kCallDeadline)};
  // One field to a line: "Accept: text/html" adds Accept with the value text/html.
  for (const std::string& line : text::Lines(parts[2])) {
    const text::Halves field = text::Cut(line, ": ");
    request.Header.Add(field.Before, field.After);
  }
  return http::DefaultTransport()->RoundTrip(request);
}

HostFunction httpRequest(std::vector<std::string> allowedHosts) {
  return {kKernel, "http_request", "IIII:I", [hosts = std::move(allowedHosts)](Plugin& plugin, Arguments blocks) {
            const auto exchange = [&](Inputs parts) -> Result<std::string> {
              // Cleared first, so that after a refused or failed request http_status gives 0 and
              // not the status of an earlier reply.
              plugin.Current().HTTPStatus = 0;
              http::Response reply = QX_TRY(send(hosts, parts));
              plugin.Current().HTTPStatus = reply.StatusCode;
              return std::move(reply.Body);
            };
            // Made for each call because exchange needs the plugin, which BytesFunction does not
            // pass on. Only its handling of blocks is used, so the names stay empty. A failed
            // request thus gives the module no block, and the text through last_failure.
            return BytesFunction({}, {}, blocks.size(), exchange).Run(plugin, blocks);
          }};
}

Result<uint64_t> httpStatus(Plugin& plugin, Arguments) { return plugin.Current().HTTPStatus; }

}  // namespace

// Block numbers are 64 bits wide and memory offsets 32, so the "Ii:" of block_take is a block and
// then an offset. The letters have to agree with the types in the module's import, or it does not
// start.
std::vector<HostFunction> KernelFunctions(std::vector<std::string> allowedHosts) {
  return {
      {kKernel, "block_new", "ii:I", blockNew},
      {kKernel, "block_length", "I:I", blockLength},
      {kKernel, "block_take", "Ii:", blockTake},
      {kKernel, "input", ":I", input},
      {kKernel, "set_output", "I:", setOutput},
      {kKernel, "set_error", "I:", setError},
      {kKernel, "last_failure", ":I", lastFailure},
      {kKernel, "log_enabled", ":i", logEnabled},
      {kKernel, "log", "I:", logLine},
      httpRequest(std::move(allowedHosts)),
      {kKernel, "http_status", ":i", httpStatus},
  };
}

}  // namespace qx::wasm
