#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "terminal/output/human.h"

namespace qx::model {
struct Group;
}

namespace qx::output {

struct PartialGroup {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string State;
  time::Time CreatedAt;

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("name", self.Name, json::kOmitEmpty);
    field("description", self.Description, json::kOmitEmpty);
    field("state", self.State, json::kOmitEmpty);
    field("created_at", self.CreatedAt);
  }
};

struct Group : PartialGroup {
  time::Time UpdatedAt;
  std::vector<std::string> Permissions;
  std::string Type;

  Human HumanReadable(TimeFormatter formatTime) const;
  static void Describe(auto& self, auto& field) {
    PartialGroup::Describe(self, field);
    field("updated_at", self.UpdatedAt);
    field("permissions", self.Permissions, json::kOmitEmpty);
    field("type", self.Type, json::kOmitEmpty);
  }
};

// A group in the list of those who may use a vault.
struct PermissionsGroup : PartialGroup {
  std::vector<std::string> Permissions;

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    PartialGroup::Describe(self, field);
    field("permissions", self.Permissions, json::kOmitEmpty);
  }
};

// What a group may do in the account.
struct GroupPermission {
  uint64_t Mask;
  std::string_view Name;  // as printed
  std::string_view Word;  // as typed
};
std::span<const GroupPermission> GroupPermissions();  // by mask

PartialGroup PartialGroupFromLocal(const model::Group& group);
Group GroupFromLocal(const model::Group& group);
PermissionsGroup PermissionsGroupFromLocal(const model::Group& group, std::string_view vaultID,
                                           std::string_view accountType);

}  // namespace qx::output
