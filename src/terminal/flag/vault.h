#pragma once

#include <optional>
#include <vector>

#include "platform/cli/value.h"
#include "records/model/permissions.h"

namespace qx::flag {

// Comma-separated permission words, in any letter case.
class VaultPermissions final : public cli::Value {
 public:
  Status Set(std::string_view text) override;
  std::string String() const override;
  std::string_view Type() const override { return "permissions"; }
  std::vector<std::string> Completions() const override { return model::AllVaultPermissions(); }

  const std::vector<model::VaultPermission>& Value() const { return permissions_; }
  void Replace(std::vector<model::VaultPermission> permissions) { permissions_ = std::move(permissions); }

 private:
  std::vector<model::VaultPermission> permissions_;
};

// Exactly "on" or "off".
class FarwendMode final : public cli::Value {
 public:
  Status Set(std::string_view text) override;
  std::string String() const override { return value_ == true ? "on" : "off"; }
  std::string_view Type() const override { return "on|off"; }
  std::vector<std::string> Completions() const override { return {"on", "off"}; }

  // Absent until the flag is given.
  std::optional<bool> Value() const { return value_; }

 private:
  std::optional<bool> value_;
};

}  // namespace qx::flag
