/*
 * Carries the trust log's requests to the host through imported functions and sorts the answers
 * into results and coded errors. A failure that the host reports itself becomes kTransport, and a
 * refusal by the service kHTTP with its status, which is how Log tells a conflict from other
 * errors. Randomness and time come from WASI, and a failure there traps, since those functions
 * have no way to return an error.
 */
#include "trust_log/host.h"

#include <wasi/api.h>

#include "runtime/crypto.h"
#include "runtime/kernel.h"

namespace qx {

std::string crypto::RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  // Going on would hand out the zeros that the buffer was filled with, as if they were random.
  if (__wasi_random_get(reinterpret_cast<uint8_t*>(bytes.data()), count) != 0) __builtin_trap();
  return bytes;
}

namespace trustlog {

using kernel::Block;
using kernel::Give;

namespace host {
// The host has to provide these under the same names and signatures, or the module cannot be
// instantiated.
QX_IMPORT("trustlog", "http_call") Block HTTPCall(Block request);
QX_IMPORT("trustlog", "get_bookmark") Block GetBookmark(Block id);
QX_IMPORT("trustlog", "write_bookmark") Block WriteBookmark(Block id, Block bookmark);
QX_IMPORT("trustlog", "send") Block Send(Block payload);
QX_IMPORT("trustlog", "send_service_account") Block SendServiceAccount(Block payload);
QX_IMPORT("trustlog", "on_new_signing_key") Block OnNewSigningKey(Block key);
}  // namespace host

namespace {

Block giveJSON(const json::Value& value) { return Give(json::Encode(value)); }

Result<json::Value> answerOf(Block block) {
  json::Value answer = QX_TRY(json::Parse(kernel::Take(block)));
  // Only a string here is the host's own failure. A reply from the service passes through,
  // whatever its status, for the caller to judge.
  if (answer["error"].IsString()) return Error{kTransport, std::string(answer["error"].String())};
  return answer;
}

// Replies name their body differently, "body" or "http_body", but the detail has it as "body" in
// both cases.
Error httpError(std::string context, const json::Value& reply, std::string_view bodyKey) {
  const json::Value detail =
      json::Object({{"status", reply["status"]}, {"body", reply[bodyKey]}, {"headers", reply["headers"]}});
  return {kHTTP, std::move(context), json::Encode(detail)};
}

Result<json::Value> outcomeOfChange(Block block) {
  const json::Value reply = QX_TRY(answerOf(block));
  const std::string_view type = reply["type"].String();
  // This body is passed on as it is, while Request has to decode its own from base64.
  if (type == "success") return reply["body"];
  if (type == "http_error") return httpError("the change was refused", reply, "http_body");
  // Neither refused nor answered in a way that can be taken: the request may have reached the service all the same.
  if (type != "connect_error") {
    return Error{kTransport, "the change got no answer that could be taken (the request may have taken effect)"};
  }
  const json::Value detail = json::Object({{"code", reply["code"]}, {"message", reply["message"]}});
  return Error{kConnect, "the change was refused", json::Encode(detail)};
}

}  // namespace

Result<json::Value> Request(std::string_view method, std::string_view endpoint, const json::Value& body) {
  json::Value request = json::Object({{"method", method}, {"endpoint", endpoint}});
  if (!body.IsNull()) request.Set("body", body);
  const json::Value reply = QX_TRY(answerOf(host::HTTPCall(giveJSON(request))));
  // The division drops the last two digits: 204 gives 2 and passes, 304 gives 3 and fails.
  if (reply["status"].Uint() / 100 != 2) return httpError(Concat({method, " ", endpoint}), reply, "body");
  const std::string text = QX_TRY(base64::Decode(reply["body"].String()));
  // A reply without a body, such as a 204, is null and not a parse error.
  return text.empty() ? json::Value() : json::Parse(text);
}

bool HasStatus(const Error& error, uint64_t status) {
  // Detail that does not parse just makes the answer false, so this can be asked of any error.
  Result<json::Value> detail = json::Parse(error.Detail);
  return error.Code == kHTTP && detail && (*detail)["status"].Uint() == status;
}

Result<json::Value> ReadBookmark(std::string_view id) {
  const json::Value stored = QX_TRY(answerOf(host::GetBookmark(Give(id))));
  // The bookmark comes back as a string that holds JSON, hence the second parse.
  return stored.IsNull() ? stored : QX_TRY(json::Parse(stored.String()), "reading the bookmark");
}

Status WriteBookmark(std::string_view id, const json::Value& bookmark) {
  QX_TRY(answerOf(host::WriteBookmark(Give(id), giveJSON(bookmark))));
  return {};
}

Result<json::Value> SendChange(std::string_view entry) {
  return outcomeOfChange(host::Send(giveJSON(json::Object({{"trust_log_entry", entry}}))));
}

Result<json::Value> SendServiceAccount(std::string_view entry, std::string_view bookmark) {
  // The bookmark is JSON already encoded as text and stays a string in the payload. Log::Open
  // parses it again.
  const json::Value payload = json::Object({{"trust_log_entry", entry}, {"bookmark", bookmark}});
  return outcomeOfChange(host::SendServiceAccount(giveJSON(payload)));
}

Status ReportSigningKey(const json::Value& key) {
  QX_TRY(answerOf(host::OnNewSigningKey(giveJSON(key))));
  return {};
}

uint64_t UnixSeconds() {
  __wasi_timestamp_t nanoseconds = 0;
  if (__wasi_clock_time_get(__WASI_CLOCKID_REALTIME, 0, &nanoseconds) != 0) __builtin_trap();
  // Whole seconds, rounded down: 1'999'999'999 gives 1.
  return nanoseconds / 1'000'000'000;
}

}  // namespace trustlog
}  // namespace qx
