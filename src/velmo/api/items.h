#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/io/stream.h"
#include "base/task/context.h"
#include "base/task/pool.h"
#include "platform/http/client.h"
#include "records/local/item.h"
#include "records/local/vault.h"
#include "records/model/item.h"
#include "velmo/api/hub.h"

namespace qx::api {

class UsageReporter;

struct ItemsAndVaults {
  std::vector<local::DecryptedVaultItem> Items;
  std::vector<local::DecryptedVault> Vaults;
};

struct ShareOptions {
  time::Duration Expiry{};          // zero for the default of seven days
  std::vector<std::string> Emails;  // none for anyone with the link
  bool ViewOnce = false;
};

enum class Deletion { kDelete, kArchive };

// A file without a signing key is fetched by its ID alone, any other through the item that holds it.
enum class FileRoute { kByID, kThroughItem };

// Items, their files, share links and usage reports. Reads are safe from any thread.
class ItemAPI final : public Resource {
 public:
  using Item = local::DecryptedVaultItem;

  explicit ItemAPI(Hub& hub);

  // Listings give overviews without details, archived and deleted items included, and report no usage. One item that
  // does not open fails the whole read. Those over all vaults skip a vault that the service refuses to list.
  Result<ItemsAndVaults> GetAllItemsAndVaults() const;
  Result<std::vector<Item>> GetAll() const;
  Result<std::vector<Item>> GetAllFromVault(const local::DecryptedVault& vault) const;
  // The same, keeping of each item only what a lookup needs, as soon as it is opened: a large vault is never held whole
  // in clear. With `keep`, only the items that it wants; it is called from any thread.
  using KeepListed = std::function<bool(const local::Listed&)>;
  Result<std::vector<local::Listed>> GetKeysFromVault(const local::DecryptedVault& vault,
                                                      const KeepListed& keep = nullptr) const;
  // Of each item of the listing, what `keep` makes of it, unless it gives nothing, in the listing's order. `keep` is
  // called on any thread as each item is opened, a share of the listing at a time, so that a large vault is held only
  // as what it makes of it; the daemon's copy is read as it is opened. Those of all vaults read the vaults' listings
  // as GetAll does, and give the vaults' items in the vaults' order. The item is `keep`'s to take or leave.
  template <class T>
  using Keep = std::function<std::optional<T>(Item&&)>;
  template <class T>
  Result<std::vector<T>> MapFromVault(const local::DecryptedVault& vault, const Keep<T>& keep) const;
  template <class T>
  Result<std::vector<T>> MapFromVaults(const std::vector<local::DecryptedVault>& vaults, const Keep<T>& keep) const;
  // Of the vault whose key has that ID: a listing names no vault, so one with an item sealed under another key is
  // another vault's, and is refused before it is kept.
  Result<std::vector<model::VaultItem>> GetAllFromVaultEncrypted(std::string_view vaultUUID,
                                                                 std::string_view keyID) const;
  Result<std::vector<Item>> GetAllDocumentItems(const local::DecryptedVault* vault) const;  // null: of all vaults

  // Reads by ID give every item asked for or fail, and report each as revealed, from the cache too. A batch comes in
  // any order; only the decrypted one is cut into requests of a size that the service takes.
  Result<std::vector<Item>> GetBatchFromVault(const local::DecryptedVault& vault,
                                              std::span<const std::string> itemUUIDs) const;
  Result<std::vector<model::VaultItem>> GetBatchFromVaultEncrypted(std::string_view vaultUUID,
                                                                   std::span<const std::string> itemUUIDs) const;
  Result<Item> GetByUUID(std::string_view vaultUUID, std::string_view itemUUID) const;
  Result<Item> GetByVaultAndUUID(const local::DecryptedVault& vault, std::string_view itemUUID) const;
  Result<model::VaultItem> GetByUUIDEncrypted(std::string_view vaultUUID, std::string_view itemUUID) const;

  // What changed in a vault since that content version.
  Result<model::VaultItemsResponse> GetUpdatesWithVersionEncrypted(std::string_view vaultUUID, uint32_t version) const;

  // The client for listings and usage reports. Set it before the reads start.
  void SetOverrideHTTPClient(http::Client client);
  const http::Client& GetOverrideHTTPClient() const { return overrideClient_; }

  // An item that the service refuses is no error: look at FailedItems, or use CheckWritten. Code 409 means that the
  // vault has changed since it was read. Both renew the item's subtitle and advance the vault's content version, and
  // Update stamps the item's time; the item's new version is in the reply only.
  Result<model::UpdateVaultItemsResponse> Create(local::DecryptedVault& vault, Item& item) const;
  Result<model::UpdateVaultItemsResponse> Update(local::DecryptedVault& vault, Item& item) const;

  // An item of a listing is fetched whole first. One that is already in that state is left alone.
  Status Delete(Item item, Deletion deletion) const;

  // The link. Its fragment holds the secret that opens the shared copy, and is never sent.
  Result<std::string> Share(const Item& item, const ShareOptions& options) const;

  // Encrypts and stores a file, and gives what an item needs to hold it. The content is encrypted as it is sent; only
  // content that is not a regular file is encrypted into a temporary file first.
  Result<decryptedvaultitem::DocumentAttributes> UploadDocument(std::string_view fileName, io::Reader& content) const;
  Result<std::string> DownloadDocument(const local::DecryptedVault& vault, const Item& item) const;
  // Decrypts as it downloads. The plaintext reaches the writer before it is authenticated, so it must keep it from
  // everyone unless this succeeds.
  Status DownloadDocument(const local::DecryptedVault& vault, const Item& item, io::Writer& plaintext) const;
  // The reply may hold no more than `size` bytes, the file's encrypted size where it is known (0 where it is not).
  Result<std::string> DownloadEncryptedFile(const task::Context& context, std::string_view vaultUUID,
                                            std::string_view itemUUID, std::string_view fileID, uint64_t size,
                                            FileRoute route) const;
  Status DownloadEncryptedFile(const task::Context& context, std::string_view vaultUUID, std::string_view itemUUID,
                               std::string_view fileID, uint64_t size, FileRoute route, io::Writer& sink) const;

  // Usage reports leave in the background, and no read fails because of them. Buffering holds them back, so that those
  // of many reads leave together.
  Result<bool> SupportsItemUsage() const;
  void StartItemUsageBuffering() const;
  void FinishItemUsageBuffering() const;

  // For the end of the process: what is not sent within the time is dropped.
  void WaitForPendingItemUsageReports(time::Duration timeout) const;

  // These two send at once.
  Status UpdateVaultItemUsage(std::string_view vaultUUID, std::string_view itemUUID, uint32_t itemVersion,
                              std::string_view action) const;
  Status BatchUpdateVaultItemUsage(const std::vector<model::ItemUsage>& reports) const;

 private:
  Result<std::vector<model::VaultItem>> readableListing(const local::DecryptedVault& vault) const;
  // Each readable vault's listing, or none for a vault that went out of reach, fetched side by side.
  Result<std::vector<std::vector<model::VaultItem>>> listingsOf(const std::vector<local::DecryptedVault>& vaults) const;

  // Some records of a listing: as JSON text from the daemon's copy, or as read from the service.
  using Records = std::variant<std::span<const std::string_view>, std::span<model::VaultItem>>;
  // Gives a readable vault's listing to `take` a share at a time. When the daemon's copy fails part of the way, through
  // its fault or that of one of its records, `restart` is called and the whole listing is read.
  Status eachShare(const local::DecryptedVault& vault, const std::function<Status(Records)>& take,
                   const std::function<void()>& restart) const;
  static Status eachShareOf(std::span<model::VaultItem> listing, const std::function<Status(Records)>& take);
  // The item of the record at that place, read first if it is text. A record that is not is moved from.
  static Result<Item> openAt(const Records& share, size_t index, const local::DecryptedVault& vault);
  // Every item of those records, moved from.
  static Result<std::vector<Item>> openAll(std::span<model::VaultItem> records, const local::DecryptedVault& vault);
  static size_t sizeOf(const Records& share);
  static size_t workersFor(size_t items);
  template <class T>
  static Status keepShare(const Records& share, const local::DecryptedVault& vault, std::vector<T>& kept,
                          const Keep<T>& keep);

  Status fetchBatch(std::string_view vaultUUID, const std::vector<std::string>& itemUUIDs,
                    std::vector<model::VaultItem>& items) const;
  using Accept = std::function<Status(const model::VaultItem&)>;
  Result<model::VaultItem> itemOf(std::string_view vaultUUID, std::string_view itemUUID, const Accept& accept) const;
  std::optional<model::VaultItemResponse> cachedItem(std::string_view vaultUUID, std::string_view itemUUID) const;
  void recordItemUsage(std::string_view vaultUUID, std::span<const model::VaultItem> items) const;

  enum class Write { kCreate, kUpdate };
  Result<model::UpdateVaultItemsResponse> write(local::DecryptedVault& vault, Item& item, Write mode) const;

  http::Client overrideClient_;
  const std::shared_ptr<UsageReporter> usage_;

  mutable std::mutex supportMutex_;
  mutable bool supportsItemUsage_ = false;
  mutable time::Time supportCheckedAt_;
};

// Whether a listing failed because its vault, or access to it, went away since the vault was listed.
bool IsOutOfReach(const Error& error);

// Each share is opened on several threads, each item on one.
template <class T>
Status ItemAPI::keepShare(const Records& share, const local::DecryptedVault& vault, std::vector<T>& kept,
                          const Keep<T>& keep) {
  std::vector<std::optional<T>> opened(sizeOf(share));
  QX_TRY(task::ForEach(opened.size(), workersFor(opened.size()), [&](size_t index) -> Status {
    Result<Item> item = openAt(share, index, vault);
    if (!item) return item.error();
    opened[index] = keep(std::move(*item));  // not moved on the way: an item is large
    return {};
  }));
  for (std::optional<T>& one : opened) {
    if (one) kept.push_back(*std::move(one));
  }
  return {};
}

template <class T>
Result<std::vector<T>> ItemAPI::MapFromVault(const local::DecryptedVault& vault, const Keep<T>& keep) const {
  std::vector<T> kept;
  QX_TRY(eachShare(
      vault, [&](const Records& share) { return keepShare(share, vault, kept, keep); }, [&] { kept.clear(); }));
  return kept;
}

template <class T>
Result<std::vector<T>> ItemAPI::MapFromVaults(const std::vector<local::DecryptedVault>& vaults,
                                              const Keep<T>& keep) const {
  std::vector<std::vector<model::VaultItem>> listings = QX_TRY(listingsOf(vaults));
  std::vector<T> kept;
  for (size_t index = 0; index < vaults.size(); ++index) {
    std::vector<model::VaultItem> listing = std::move(listings[index]);  // gone once its vault is done
    QX_TRY(eachShareOf(listing, [&](const Records& share) { return keepShare(share, vaults[index], kept, keep); }));
  }
  return kept;
}

// Fails with the core error of the first item that the service refused.
Status CheckWritten(const model::UpdateVaultItemsResponse& reply);

}  // namespace qx::api
