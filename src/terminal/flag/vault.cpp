#include "terminal/flag/vault.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "terminal/usage/usage.h"

namespace qx::flag {

Status VaultPermissions::Set(std::string_view text) {
  permissions_.clear();
  for (const std::string& part : text::Split(text, ",")) {
    std::string permission = text::ToLower(text::TrimSpace(part));
    if (model::VaultPermissionBits(permission) == 0) return Fail("invalid permission {}", permission);
    permissions_.push_back(std::move(permission));
  }
  return {};
}

std::string VaultPermissions::String() const { return text::Join(permissions_, ","); }

Status FarwendMode::Set(std::string_view text) {
  if (text != "on" && text != "off") return usage::Errorf("Value must be either 'on' or 'off'");
  value_ = text == "on";
  return {};
}

}  // namespace qx::flag
