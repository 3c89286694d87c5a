#include "secrets/search/field.h"

#include <map>

#include "base/list/list.h"
#include "base/result/cleanup.h"
#include "base/text/quote.h"
#include "secrets/search/errors.h"
#include "secrets/search/item.h"
#include "secrets/search/vault.h"
#include "terminal/input/field_reference.h"
#include "velmo/api/items.h"
#include "velmo/request/object.h"

namespace qx::search {
namespace {

using decryptedvaultitem::DocumentAttributes;
using decryptedvaultitem::ItemField;
using output::SecretReference;
using Item = local::DecryptedVaultItem;

Result<ItemField> findField(const Item& item, const SecretReference& reference) {
  const input::FieldReference wanted(reference.Section, reference.FieldOrFile);
  std::optional<ItemField> field = QX_TRY(item.Select(wanted));
  if (field) return *std::move(field);
  return Fail("item '{}/{}' does not have a field '{}'", reference.Vault, reference.Item, wanted.String());
}

const DocumentAttributes* findDocumentFile(const Item& item, const SecretReference& reference) {
  if (!reference.Section.empty() || !item.Details || !item.Details->Document) return nullptr;
  const DocumentAttributes& file = *item.Details->Document;
  return reference.FieldOrFile == file.FileName || reference.FieldOrFile == file.DocumentID ? &file : nullptr;
}

Result<FieldOrFile> getFieldFileOrDocumentFromItem(const Item& item, const SecretReference& reference) {
  Result<ItemField> found = findField(item, reference);
  if (const DocumentAttributes* document = findDocumentFile(item, reference)) {
    if (!found || (found->Section && !found->Section->Title.empty())) {
      return FieldOrFile{item.VaultUUID, item.UUID, *document};
    }
    return Fail(
        "the item has more than one matching {} field. Consider specifying the field by its id. If you meant to "
        "retrieve the underlying file of the Document item, consider running `qx document get <document>`",
        Quote(reference.FieldOrFile));
  }

  ItemField field = QX_TRY(std::move(found));
  if (field.Type != decryptedvaultitem::FieldType::kFile)
    return FieldOrFile{item.VaultUUID, item.UUID, std::move(field)};
  std::optional<DocumentAttributes> file = field.GetFile();
  if (!file)
    return Fail("the retrieved values were malformed for item {}, field {}", reference.Item, reference.FieldOrFile);
  return FieldOrFile{item.VaultUUID, item.UUID, *std::move(file)};
}

Result<FieldOrFile> getFromActiveItem(const Item& item, const SecretReference& reference) {
  if (item.Trashed != model::item_state::kActive) return InactiveItemError(reference.Vault, reference.Item);
  return getFieldFileOrDocumentFromItem(item, reference);
}

Result<Item> itemOf(velmo::API& api, const SecretReference& reference) {
  Result<Item> item = ItemFromQuery(api, reference.Item, reference.Vault);
  if (item) return item;
  // Of all causes, callers look only for the refusal of an Environment.
  const Error cause = item.error().Is(ErrEnvironmentVault) ? item.error() : Error(item.error().Message());
  return Fail("could not get item {}/{}: {}", reference.Vault, reference.Item, cause);
}

// The items that the references of one call name.
class Batch {
 public:
  using ItemKey = std::pair<std::string, std::string>;  // the IDs of the vault and the item

  Batch(velmo::API& api, Lookups expected) : api_(api), expected_(expected) {}

  Result<ItemKey> Add(const SecretReference& reference) {
    Wanted& wanted = *QX_TRY(vaultOf(reference.Vault));
    const Result<std::string> uuid = GetItemUUID(api_, reference.Item, wanted.Vault, expected_);
    if (!uuid) return Fail("could not resolve item UUID for item {}: {}", reference.Item, uuid.error().Message());
    if (!list::Contains(wanted.ItemUUIDs, *uuid)) wanted.ItemUUIDs.push_back(*uuid);
    wanted.Queries.emplace(*uuid, reference.Item);
    return ItemKey(wanted.Vault.UUID, *uuid);
  }

  Result<std::map<ItemKey, Item>> Fetch() const {
    api_.Items().StartItemUsageBuffering();
    const Cleanup report = [this] { api_.Items().FinishItemUsageBuffering(); };
    std::map<ItemKey, Item> items;
    for (const Wanted& wanted : wanted_) {
      for (Item& item : QX_TRY(api_.Items().GetBatchFromVault(wanted.Vault, wanted.ItemUUIDs))) {
        const auto [first, last] = wanted.Queries.equal_range(item.UUID);
        for (auto asked = first; asked != last; ++asked) {
          QX_TRY(request::Admit(item, request::Asked::Found(item.UUID, wanted.Vault.UUID, asked->second)));
        }
        items.emplace(ItemKey(wanted.Vault.UUID, item.UUID), std::move(item));
      }
    }
    return items;
  }

 private:
  struct Wanted {
    local::DecryptedVault Vault;
    std::vector<std::string> ItemUUIDs;
    std::multimap<std::string, std::string> Queries;  // by item UUID, the texts that found it
  };

  // An earlier reference's vault is taken again for its ID or its exact name, even where that name would be ambiguous
  // on its own; the first one used wins. Any other text is looked up, and has a batch of its own even where it finds a
  // vault already in the call.
  Result<Wanted*> vaultOf(const std::string& query) {
    for (Wanted& wanted : wanted_) {
      if (wanted.Vault.UUID == query || wanted.Vault.Attrs.Name == query) return &wanted;
    }
    const local::DecryptedVault vault = QX_TRY(VaultFromQuery(api_, query, {model::vault_attr::kCombinedAccess}));
    if (!vault.AllowsReadAccess()) return Fail("you don't have read access to the {} vault", Quote(vault.Attrs.Name));
    return &wanted_.emplace_back(Wanted{vault});
  }

  velmo::API& api_;
  Lookups expected_;
  std::vector<Wanted> wanted_;  // in the order first used
};

}  // namespace

Result<FieldOrFile> GetFieldFileOrDocument(velmo::API& api, const SecretReference& reference) {
  return getFieldFileOrDocumentFromItem(QX_TRY(itemOf(api, reference)), reference);
}

Result<std::string> GetFieldFileOrDocumentValue(velmo::API& api, const SecretReference& reference) {
  const Item item = QX_TRY(itemOf(api, reference));
  return GetValue(api, QX_TRY(getFromActiveItem(item, reference)));
}

Result<std::vector<FieldOrFile>> GetFieldsOrFiles(velmo::API& api, std::span<const SecretReference> references) {
  Batch batch(api, references.size() > 1 ? Lookups::kMany : Lookups::kOne);
  std::vector<Batch::ItemKey> keys;
  for (const SecretReference& reference : references) keys.push_back(QX_TRY(batch.Add(reference)));
  const std::map<Batch::ItemKey, Item> items = QX_TRY(batch.Fetch());

  std::vector<FieldOrFile> found;
  for (size_t index = 0; index < references.size(); ++index) {
    const auto item = items.find(keys[index]);
    if (item == items.end())
      return Fail("could not find corresponding item for reference {}", references[index].String());
    found.push_back(QX_TRY(getFromActiveItem(item->second, references[index])));
  }
  return found;
}

Result<std::string> GetValue(velmo::API& api, const FieldOrFile& found) {
  if (const ItemField* field = found.Field()) return field->GetValueAsString();
  return QX_TRY(GetFileContent(api, found.VaultUUID, found.ItemUUID, *found.File())).Content;
}

Result<local::DecryptedFile> GetFileContent(velmo::API& api, std::string_view vaultUUID, std::string_view itemUUID,
                                            const DocumentAttributes& file) {
  const api::FileRoute route = file.SigningKey ? api::FileRoute::kThroughItem : api::FileRoute::kByID;
  return local::DecryptFile(file, QX_TRY(api.Items().DownloadEncryptedFile({}, vaultUUID, itemUUID, file.DocumentID,
                                                                           file.EncryptedSize, route)));
}

}  // namespace qx::search
