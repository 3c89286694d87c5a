#include "terminal/output/vault.h"

#include "records/local/vault.h"
#include "records/model/permissions.h"
#include "terminal/output/letters.h"

namespace qx::output {
namespace {

constexpr LetterWord kTypes[] = {{"E", "EVERYONE"}, {"P", "PERSONAL"}, {"T", "TRANSFER"}, {"U", "USER_CREATED"}};
constexpr std::string_view kPlaceholderDescription = "GYkuBJsjEZmMUuiP";

}  // namespace

Human PartialVault::HumanReadable(TimeFormatter) const { return Human::Labelled({{"ID", ID}, {"Name", Name}}); }

Human Vault::HumanReadable(TimeFormatter formatTime) const {
  return Human::Labelled({{"ID", ID},
                          {"Name", Name},
                          {"Description", Description},
                          {"Type", Type.Text},
                          {"Attribute version", AttrVersion},
                          {"Content version", ContentVersion},
                          {"Items", ItemCount},
                          {"Created", formatTime(CreatedAt)},
                          {"Updated", formatTime(UpdatedAt)}});
}

Human VaultAccess::HumanReadable(TimeFormatter) const {
  return Human::Labelled(
      {{"Vault Name", VaultName}, {"Group Name", GroupName}, {"User Email", UserEmail}, {"Permissions", Permissions}});
}

PartialVault PartialVaultFromLocal(const local::DecryptedVault& vault) {
  return {.ID = vault.UUID,
          .Name = vault.Attrs.Name,
          .ContentVersion = vault.ContentVersion,
          .CreatedAt = vault.CreatedAt,
          .UpdatedAt = vault.UpdatedAt,
          .ItemCount = vault.ActiveItemCount};
}

Vault VaultFromLocal(const local::DecryptedVault& vault) {
  return {PartialVaultFromLocal(vault),
          SanitizeVaultDescription(vault.Attrs.Desc),
          vault.AttrVersion,
          {WordFor(vault.Type, kTypes, "UNKNOWN")}};
}

std::string SanitizeVaultDescription(std::string_view description) {
  return std::string(description == kPlaceholderDescription ? "" : description);
}

std::vector<std::string> ACLToPermissionList(uint64_t acl, std::string_view accountType) {
  std::vector<std::string> names = model::GetVaultPermissionOrderByAccountType(accountType);
  std::erase_if(names, [&](const std::string& name) { return (model::VaultPermissionBits(name) & acl) == 0; });
  return names;
}

}  // namespace qx::output
