#include "peers/trustlog/error.h"

#include "base/json/record.h"

namespace qx::trustlog {

std::string Error::Message() const {
  if (Code == kCodeHTTP && HTTP) return fmt::format("trustlog [{}] HTTP {}: {}", Code, HTTP->Status, Context);
  if (Code == kCodeConnect && RPC) return fmt::format("trustlog [{}] code {}: {}", Code, RPC->Code, Context);
  return fmt::format("trustlog [{}]: {}", Code, Context);
}

std::string Error::JSON() const {
  json::Object form{{"code", Code}, {"context", Context}};
  if (HTTP) form["http"] = json::Object{{"status", HTTP->Status}};
  if (RPC) form["connect"] = json::Object{{"code", RPC->Code}};
  return json::Encode(form);
}

std::vector<log::Field> Error::LogFields() const {
  std::vector<log::Field> fields{{"code", Code}, {"context", Context}};
  if (HTTP) fields.emplace_back("http.status", HTTP->Status);
  if (RPC) fields.emplace_back("connect.code", RPC->Code);
  return fields;
}

}  // namespace qx::trustlog
