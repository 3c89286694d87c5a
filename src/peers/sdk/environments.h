/*
 * Carries environments, their secrets and their variables between callers and the client as plain
 * records with JSON names. A record's Describe names its fields once, and because self is auto&
 * the same list serves a const object being written and a mutable one being filled.
 * EnvironmentsAPI takes the input records and gives back the others inside a Result, so a failed
 * call yields no record. The two deletions give a bare Status.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peers/sdk/client.h"

namespace qx::sdk {

struct Environment {
  std::string ID;
  std::string Name;
  uint32_t ContentVersion = 0;
  time::Time CreatedAt;
  time::Time UpdatedAt;

  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("name", self.Name);
    field("contentVersion", self.ContentVersion);
    field("createdAt", self.CreatedAt);
    field("updatedAt", self.UpdatedAt);
  }
};

struct EnvironmentSecret {
  std::string Name;
  std::string Value;  // of a concealed one, only where it was asked for with `reveal`
  bool Concealed = false;

  static void Describe(auto& self, auto& field) {
    field("name", self.Name);
    field("value", self.Value);
    field("concealed", self.Concealed);
  }
};

struct EnvironmentVariable {
  std::string Name;
  std::string Value;
  bool Masked = false;  // to be concealed in a child's output

  static void Describe(auto& self, auto& field) {
    field("name", self.Name);
    field("value", self.Value);
    field("masked", self.Masked);
  }
};

// Name has to be there, while Value and Concealed may stay unset and are then left out of the
// JSON. A plain bool could not tell undecided from false.
struct CreateEnvironmentSecretInput {
  std::string Name;
  std::optional<std::string> Value;
  std::optional<bool> Concealed;

  static void Describe(auto& self, auto& field) {
    field("name", self.Name);
    field("value", self.Value, json::kOmitEmpty);
    field("concealed", self.Concealed, json::kOmitEmpty);
  }
};

// Only what is given changes.
struct EditEnvironmentSecretInput {
  std::optional<std::string> Name;
  std::optional<std::string> Value;
  std::optional<bool> Concealed;

  static void Describe(auto& self, auto& field) {
    field("name", self.Name, json::kOmitEmpty);
    field("value", self.Value, json::kOmitEmpty);
    field("concealed", self.Concealed, json::kOmitEmpty);
  }
};

// An `environment` is a name or an ID, as the user gave it.
class EnvironmentsAPI : public Operations {
 public:
  using Operations::Operations;

  Result<Environment> Create(std::string_view name) const;
  Result<Environment> Get(std::string_view environment) const;
  Result<std::vector<Environment>> List() const;
  Result<Environment> Edit(std::string_view environment, std::string_view name) const;
  Status Delete(std::string_view environment) const;

  // Declared for an ID, where the neighbours take a name or an ID. A caller that holds a name can
  // take the ID from the Environment that Get returns.
  Result<std::vector<EnvironmentVariable>> GetVariables(std::string_view environmentID) const;

  Result<EnvironmentSecret> CreateSecret(std::string_view environment, const CreateEnvironmentSecretInput& input) const;
  Result<EnvironmentSecret> GetSecret(std::string_view environment, std::string_view name, bool reveal) const;
  Result<std::vector<EnvironmentSecret>> ListSecrets(std::string_view environment, bool reveal) const;
  // The name argument finds the secret and input.Name, when set, is its new name: "A" with an
  // input.Name of "B" turns A into B.
  Result<EnvironmentSecret> EditSecret(std::string_view environment, std::string_view name,
                                       const EditEnvironmentSecretInput& input) const;
  Status DeleteSecret(std::string_view environment, std::string_view name) const;
};

}  // namespace qx::sdk
