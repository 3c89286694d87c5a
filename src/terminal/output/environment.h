#pragma once

#include <cstdint>
#include <string>

#include "base/json/record.h"
#include "terminal/output/human.h"
#include "terminal/output/printable.h"

namespace qx::output {

struct Environment {
  std::string ID;
  std::string Name;
  uint32_t ContentVersion = 0;
  time::Time CreatedAt;
  time::Time UpdatedAt;

  Human HumanReadable(TimeFormatter formatTime) const;
  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("name", self.Name);
    field("content_version", self.ContentVersion);
    field("created_at", self.CreatedAt);
    field("updated_at", self.UpdatedAt);
  }
};

struct EnvironmentSecret {
  std::string Name;
  std::string Value;
  bool Concealed = false;

  // Puts a hint in the place of a concealed value.
  void ConcealValue();

  DotenvPair DotenvEntry() const { return {Name, Value}; }
  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    field("name", self.Name);
    field("value", self.Value);
    field("concealed", self.Concealed);
  }
};

// The SDK's records have the same fields.
Environment EnvironmentFromSDK(const auto& from) {
  return {from.ID, from.Name, from.ContentVersion, from.CreatedAt, from.UpdatedAt};
}
EnvironmentSecret EnvironmentSecretFromSDK(const auto& from) { return {from.Name, from.Value, from.Concealed}; }

}  // namespace qx::output
