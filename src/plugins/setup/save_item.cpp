#include "plugins/setup/save_item.h"

#include "core/errors/errors.h"
#include "secrets/search/vault.h"
#include "velmo/api/items.h"
#include "velmo/api/vaults.h"
#include "velmo/velmo.h"

namespace qx::setup {
namespace {

// Asking for the accessors gets past the cache, which would only repeat the outdated version.
Result<local::DecryptedVault> readAgain(velmo::API& api, std::string_view uuid) {
  auto vault =
      QX_TRY(api.Vaults().GetByUUID(uuid, {model::vault_attr::kCombinedAccess, model::vault_attr::kAccessors}));
  if (!vault) return api::VaultNotFound();
  return std::move(*vault);
}

}  // namespace

Status CreateItem(velmo::API& api, local::DecryptedVault vault, local::DecryptedVaultItem& item) {
  auto reply = api.Items().Create(vault, item);
  if (errors::Is(reply, errors::kConflict)) {
    vault = QX_TRY(readAgain(api, item.VaultUUID));
    reply = api.Items().Create(vault, item);
  }
  const Status written = reply ? api::CheckWritten(*reply) : reply.error();
  if (!written) return Fail("cannot create item: {}", written.error().Message());
  return {};
}

Status UpdateItem(velmo::API& api, local::DecryptedVaultItem& item) {
  local::DecryptedVault vault = QX_TRY(search::VaultFromQuery(api, item.VaultUUID));
  auto reply = api.Items().Update(vault, item);
  if (errors::Is(reply, errors::kConflict)) {
    vault = QX_TRY(readAgain(api, item.VaultUUID));
    reply = api.Items().Update(vault, item);
  }
  QX_TRY(api::CheckWritten(QX_TRY(reply)));
  item.ItemVersion = reply->UpdatedItems[item.UUID];
  return {};
}

}  // namespace qx::setup
