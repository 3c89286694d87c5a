#include "command/item/saving.h"

#include "core/errors/errors.h"
#include "records/model/codes.h"
#include "secrets/search/errors.h"
#include "velmo/api/items.h"
#include "velmo/api/vaults.h"

namespace qx::command {
namespace {

Result<local::DecryptedVault> unlessEnvironment(local::DecryptedVault vault) {
  if (vault.Type != model::vault_type::kEnvironment) return vault;
  return errors::WrapValidationError(Error(search::ErrEnvironmentVault), "");
}

}  // namespace

Result<local::DecryptedVault> VaultForItems(velmo::API& api, std::string_view uuid) {
  return unlessEnvironment(QX_TRY(api.Vaults().GetExisting(uuid)));
}

std::optional<local::DecryptedVault> FirstPersonalVault(std::vector<local::DecryptedVault> vaults) {
  for (local::DecryptedVault& vault : vaults) {
    if (vault.Type == model::vault_type::kPersonal) return std::move(vault);
  }
  return std::nullopt;
}

Result<model::UpdateVaultItemsResponse> SaveWithRetry(velmo::API& api, local::DecryptedVault vault,
                                                      local::DecryptedVaultItem& item, Save mode) {
  const auto save = [&] {
    return mode == Save::kCreate ? api.Items().Create(vault, item) : api.Items().Update(vault, item);
  };
  if (auto reply = save(); !errors::Is(reply, errors::kConflict)) return reply;
  vault = QX_TRY(unlessEnvironment(QX_TRY(api.Vaults().Reload(vault.UUID))));
  return save();
}

Status CreateItemOnServer(velmo::API& api, const local::DecryptedVault& vault, local::DecryptedVaultItem& item) {
  return CheckCreated(QX_TRY(SaveWithRetry(api, vault, item, Save::kCreate)));
}

Status CheckCreated(const model::UpdateVaultItemsResponse& reply) {
  QX_TRY(api::CheckWritten(reply));
  if (reply.UpdatedItems.empty()) return Fail("failed to create the item on the server");
  return {};
}

}  // namespace qx::command
