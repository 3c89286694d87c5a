#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "terminal/output/human.h"

namespace qx::model {
struct PartialUser;
struct User;
}  // namespace qx::model

namespace qx::output {

struct PartialUser {
  std::string ID;
  std::string Name;
  std::string Email;
  std::string Type;
  std::string State;
  std::optional<time::Time> CreatedAt;
  std::optional<time::Time> UpdatedAt;
  std::optional<time::Time> LastAuthAt;
  std::optional<time::Time> ExpiresAt;

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("name", self.Name, json::kOmitEmpty);
    field("email", self.Email, json::kOmitEmpty);
    field("type", self.Type, json::kOmitEmpty);
    field("state", self.State, json::kOmitEmpty);
    field("created_at", self.CreatedAt, json::kOmitEmpty);
    field("updated_at", self.UpdatedAt, json::kOmitEmpty);
    field("last_auth_at", self.LastAuthAt, json::kOmitEmpty);
    field("expires_at", self.ExpiresAt, json::kOmitEmpty);
  }
};

struct User : PartialUser {
  Human HumanReadable(TimeFormatter formatTime) const;
};

// A user in the list of those who may use a vault.
struct PermissionsUser : PartialUser {
  std::vector<std::string> Permissions;

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    PartialUser::Describe(self, field);
    field("permissions", self.Permissions, json::kOmitEmpty);
  }
};

struct GroupUser : PartialUser {
  std::string Role;

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    PartialUser::Describe(self, field);
    field("role", self.Role, json::kOmitEmpty);
  }
};

std::string UserStateFromModel(std::string_view letter);

User UserFromModel(const model::User& user);
PartialUser PartialUserFromPartialModel(const model::PartialUser& user);
PermissionsUser VaultUserFromPartialModel(const model::PartialUser& user, uint64_t acl, std::string_view accountType);
GroupUser GroupUserFromPartialModel(const model::PartialUser& user, std::string_view role);

}  // namespace qx::output
