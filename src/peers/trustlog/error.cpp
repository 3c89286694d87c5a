#include "peers/trustlog/error.h"

#include "base/json/writer.h"

namespace qx::trustlog {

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
  if (HTTP) {
    writer.Key("http");
    writer.BeginObject();
    writer.Key("status");
    writer.Int(HTTP->Status);
    writer.EndObject();
  }
  if (RPC) {
    writer.Key("connect");
    writer.BeginObject();
    writer.Key("code");
    writer.Uint(RPC->Code);
    writer.EndObject();
  }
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
