#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command/command.h"
#include "command/vault/accessor.h"
#include "records/model/permissions.h"
#include "terminal/flag/text.h"
#include "terminal/flag/vault.h"

namespace qx::command {

// What granting and revoking have in common, for users and for groups.
class VaultAccessCommand : public Command {
 protected:
  // The type is one of model::accessor_type, and is also the name of the accessor's flag.
  VaultAccessCommand(cli::Command& node, Dependencies& deps, std::string_view type)
      : Command(node, deps), type_(type) {}

  bool ForUser() const { return type_ == model::accessor_type::kUser; }
  void AddNoInputFlag(cli::Command& cmd);
  // The part of the long help that explains the permission words.
  std::string PermissionsHelp() const;

  // The accessor's rights after the change. At a terminal it first offers to include the permissions that have to go
  // along, and gives nothing when the user declines, which it has then acknowledged.
  Result<std::optional<model::NewACL>> PlanChange(const VaultAccessor& accessor, std::string_view vaultUUID,
                                                  std::string_view accountType, model::ACLChange change) const;

  const std::string_view type_;
  flag::NonEmptyString vault_;
  flag::NonEmptyString accessor_;
  flag::VaultPermissions permissions_;

 private:
  bool noInput_ = false;
};

}  // namespace qx::command
