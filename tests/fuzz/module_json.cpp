// Built with qx defined as another name, so that the module runtime's namespace does not meet the host's.
#include "module_json.h"

#include "runtime/json.h"

namespace module_json {

Reading Read(std::string_view text) {
  qx::Result<qx::json::Value> value = qx::json::Parse(text);
  if (!value) return {.Error = value.error().Message};
  return {.Ok = true, .Text = qx::json::Encode(*value)};
}

std::string RepeatedError(std::string_view key) {
  std::string object = "{";
  qx::json::Write(object, key);
  object += ":0,";
  qx::json::Write(object, key);
  object += ":0}";
  return qx::json::Parse(object).error().Message;
}

}  // namespace module_json
