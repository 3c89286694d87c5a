#include <algorithm>

#include "base/encoding/encoding.h"
#include "base/text/unicode.h"
#include "records/decryptedvaultitem/category.h"
#include "records/model/permissions.h"
#include "sandbox/service/route.h"
#include "security/crypto/primitives.h"
#include "security/keygen/keygen.h"

namespace qx::sandbox {
namespace {

namespace permission = model::permission;

constexpr size_t kMaxBatch = 50;

// Deleted items stay stored, but no read gives them.
Result<model::VaultItem*> findItem(Vault& vault, std::string_view uuid) {
  model::VaultItem* item = QX_TRY(Find(vault.Items, uuid));
  if (item->Trashed == model::item_state::kDeleted) return Refusal(404);
  return item;
}

Result<model::VaultItemsResponse> listing(const Call& call) {
  const Vault* vault = QX_TRY(call.OpenVault(call.Args[0], permission::kViewItems));
  model::VaultItemsResponse response{.ContentVersion = vault->Record.ContentVersion, .BatchComplete = true};
  for (const auto& [id, item] : vault->Items) {
    item.Trashed == model::item_state::kDeleted ? response.DeletedItemUUIDs.push_back(id)
                                                : response.Items.push_back(item);
  }
  return response;
}

Result<Reply> overviews(Call& call) {
  model::VaultItemsResponse response = QX_TRY(listing(call));
  for (model::VaultItem& item : response.Items) item.EncDetails.reset();
  return response;
}

Result<Reply> contents(Call& call) { return QX_TRY(listing(call)); }

Result<Reply> get(Call& call) {
  Vault* vault = QX_TRY(call.OpenVault(call.Args[0], permission::kViewItems));
  return model::VaultItemResponse{vault->Record.ContentVersion, *QX_TRY(findItem(*vault, call.Args[1]))};
}

Result<Reply> batch(Call& call) {
  Vault* vault = QX_TRY(call.OpenVault(call.Args[0], permission::kViewItems));
  const json::Array wanted = QX_TRY(call.Read<json::Value>())["itemUuids"].Elements();
  if (wanted.size() > kMaxBatch) return Fail("a batch holds at most {} items", kMaxBatch);

  model::BatchVaultItemResponse response{.ContentVersion = vault->Record.ContentVersion};
  for (const json::Value& uuid : wanted) {
    if (const Result<model::VaultItem*> item = findItem(*vault, uuid.String())) response.Items.emplace_back(**item);
  }
  return response;
}

const char* permissionToWrite(const model::VaultItem& item, const model::VaultItem* stored) {
  if (stored == nullptr) return permission::kCreateItems;
  if (item.Trashed == stored->Trashed) return permission::kEditItems;
  return item.Trashed == model::item_state::kDeleted ? permission::kDeleteItems : permission::kArchiveItems;
}

bool isSigned(State& state, const model::VaultItem& item, const model::FileReference& reference) {
  const File* file = Find(state.Files, reference.FileID).value_or(nullptr);
  if (file == nullptr) return false;
  const std::string message =
      fmt::format("{}{}{}{}", file->SigningKey.KID, reference.FileID, item.UUID, item.ItemVersion);
  return reference.Signature == base64::RawURLEncode(crypto::HMACSHA256(file->SigningKey.Key, message));
}

// The code with which the item is refused, or 0.
int check(Call& call, Vault& vault, const model::VaultItem& item) {
  const model::VaultItem* stored = Find(vault.Items, item.UUID).value_or(nullptr);
  if (!call.OpenVault(vault.Record.UUID, permissionToWrite(item, stored))) return 101;
  if (stored != nullptr && item.ItemVersion != stored->ItemVersion) return 461;
  if (!item.EncOverview || !item.EncDetails || item.EncryptedBy != vault.Record.EncAttrs->KID) return 400;
  const auto valid = [&](const model::FileReference& reference) { return isSigned(call.Stored, item, reference); };
  return std::all_of(item.FileReferences.begin(), item.FileReferences.end(), valid) ? 0 : 400;
}

Result<Reply> write(Call& call) {
  Vault* vault = QX_TRY(call.OpenVault(call.Args[0]));
  uint32_t& contentVersion = vault->Record.ContentVersion;
  if (call.Args[1] != std::to_string(contentVersion)) return Refusal(409);

  model::UpdateVaultItemsResponse response;
  auto items = QX_TRY(call.Read<std::vector<model::VaultItem>>());
  for (model::VaultItem& item : items) {
    if (const int code = check(call, *vault, item); code != 0) {
      response.FailedItems[call.Stored.RefusesInUpperCase ? text::ToUpper(item.UUID) : item.UUID] = code;
      continue;
    }
    model::VaultItem& stored = vault->Items[item.UUID];
    response.UpdatedItems[item.UUID] = item.ItemVersion = stored.ItemVersion + 1;
    item.ChangerUUID = call.Session->UserUUID;
    stored = std::move(item);
  }
  response.ContentVersion = contentVersion += response.UpdatedItems.empty() ? 0 : 1;
  return response;
}

Result<Reply> reportUsage(Call& call) {
  const auto reports = QX_TRY(call.Read<std::vector<model::ItemUsage>>());
  if (reports.size() > kMaxBatch) return Fail("a batch holds at most {} reports", kMaxBatch);
  call.Stored.Usage.insert(call.Stored.Usage.end(), reports.begin(), reports.end());
  return Reply();
}

Status checkShareable(Call& call, std::string_view vaultUUID, std::string_view itemUUID) {
  Vault* vault = QX_TRY(call.OpenVault(vaultUUID, permission::kCopyAndShareItems));
  if (QX_TRY(findItem(*vault, itemUUID))->TemplateUUID == category::kDocument) return Refusal(400, "unsupported");
  if (!call.Stored.SharingAllowed) return Refusal(403, "account_policy");
  return {};
}

Result<Reply> sharePreflight(Call& call) {
  QX_TRY(checkShareable(call, call.Args[0], call.Args[1]));
  return call.Stored.SharePolicy;
}

Result<Reply> share(Call& call) {
  const auto request = QX_TRY(call.Read<model::ItemShareRequest>());
  QX_TRY(checkShareable(call, request.VaultUUID, request.ItemUUID));
  call.Stored.Shares[request.UUID] = request;
  return model::ItemShareResponse{call.Stored.URL + "/s"};
}

Result<Reply> upload(Call& call) {
  const std::string id = NewID();
  const File& file = call.Stored.Files[id] = {std::move(call.Body), keygen::GenerateSymmetric()};
  return model::PostFileResponse{id, file.SigningKey.JWK()};
}

Result<Reply> downloadByID(Call& call) { return Reply::Bytes(QX_TRY(Find(call.Stored.Files, call.Args[0]))->Content); }

Result<Reply> download(Call& call) {
  Vault* vault = QX_TRY(call.OpenVault(call.Args[0], permission::kViewItems));
  const model::VaultItem* item = QX_TRY(findItem(*vault, call.Args[1]));
  for (const model::FileReference& reference : item->FileReferences) {
    if (reference.FileID == call.Args[2])
      return Reply::Bytes(QX_TRY(Find(call.Stored.Files, reference.FileID))->Content);
  }
  return Refusal(404);
}

}  // namespace

Routes ItemRoutes() {
  return {
      {"GET /api/v1/vault/*/items/overviews", overviews},
      {"GET /api/v2/vault/*/*/items", contents},
      {"GET /api/v1/vault/*/item/*", get},
      {"POST /api/v3/vault/*/items/batch", batch},
      {"PATCH /api/v3/vault/*/*/items", write},
      {"POST /api/v3/user/itemusage", reportUsage, Route::kSealed, true},
      {"GET /api/v3/itemshare/preflight/*/*", sharePreflight},
      {"POST /api/v3/itemshare", share},
      {"POST /api/v3/file", upload, Route::kUpload},
      {"GET /api/v1/file/*", downloadByID, Route::kUnsealed},
      {"GET /api/v2/file/*/*/*", download, Route::kUnsealed},
  };
}

}  // namespace qx::sandbox
