/*
 * Turns one failed trust-log call into a line of text, a JSON object or a list of log fields. All
 * three begin with the code and the context, and add a number when the optional HTTP or RPC part
 * calls for one.
 */
#include "peers/trustlog/error.h"

#include <type_traits>

#include "base/json/writer.h"

namespace qx::trustlog {
namespace {

// "outer": {"inner": value}
template <class Number>
void nestedNumber(json::Writer& writer, std::string_view outer, std::string_view inner, Number value) {
  writer.Key(outer);
  writer.BeginObject();
  writer.Key(inner);
  // An HTTP status is an int and a connect code a uint32_t, so the writer's method is picked at
  // compile time, with no conversion that could turn a large code negative.
  if constexpr (std::is_signed_v<Number>) {
    writer.Int(value);
  } else {
    writer.Uint(value);
  }
  writer.EndObject();
}

}  // namespace

std::string Error::Message() const {
  if (Code == kCodeHTTP && HTTP) return fmt::format("trustlog [{}] HTTP {}: {}", Code, HTTP->Status, Context);
  if (Code == kCodeConnect && RPC) return fmt::format("trustlog [{}] code {}: {}", Code, RPC->Code, Context);
  return fmt::format("trustlog [{}]: {}", Code, Context);
}

std::string Error::JSON() const {
  json::Writer writer;
  writer.BeginObject();
  writer.Key("code");
  writer.String(Code);
  writer.Key("context");
  writer.String(Context);
  if (HTTP) nestedNumber(writer, "http", "status", HTTP->Status);
  if (RPC) nestedNumber(writer, "connect", "code", RPC->Code);
  writer.EndObject();
  return writer.Take();
}

std::vector<log::Field> Error::LogFields() const {
  std::vector<log::Field> fields{{"code", Code}, {"context", Context}};
  if (HTTP) fields.emplace_back("http.status", HTTP->Status);
  if (RPC) fields.emplace_back("connect.code", RPC->Code);
  return fields;
}

}  // namespace qx::trustlog
