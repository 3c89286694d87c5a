/*
 * Fetches the user's encrypted keysets, opens them at first need and shares the result between
 * threads, along with vaults that other work opened beforehand. The readers of keysets take mutex_
 * and go through ensureKeysets(), which calls load() while no active keyset is held. load()
 * replaces the keysets and then, under vaultsMutex_, what was opened ahead with them; where both
 * locks are held, mutex_ is taken first. Opening a vault or the keysets starts from the RSA
 * decryptions kept in the cache, and seals them again when new ones were needed.
 */
#include "velmo/api/keysets.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "base/json/record.h"
#include "base/log/log.h"
#include "records/model/session.h"
#include "state/cache/cache.h"
#include "velmo/endpoint/account.h"
#include "velmo/request/object.h"

namespace qx::api {

KeysetController::KeysetController(Client client, std::shared_ptr<cache::Cache> cache)
    : client_(std::move(client)), cache_(std::move(cache)) {}

// Gives a copy, whose shared pointers keep the keysets alive when a later load replaces loaded_.
Result<OpenKeysets> KeysetController::All() {
  const std::lock_guard lock(mutex_);
  QX_TRY(ensureKeysets());
  return loaded_;
}

Result<std::shared_ptr<const crypto::KeysetV1>> KeysetController::ActiveKeyset() { return QX_TRY(All()).Active; }

Result<crypto::Keysets> KeysetController::Keysets() { return QX_TRY(All()).List; }

Result<std::shared_ptr<const crypto::KeysetV1>> KeysetController::RequireActiveKeyset() {
  auto keyset = QX_TRY(ActiveKeyset());
  if (!keyset) return Fail("the signed-in user has no active keyset");
  return keyset;
}

Result<std::shared_ptr<const crypto::Keyset>> KeysetController::KeysetWithKID(std::string_view kid) {
  const std::lock_guard lock(mutex_);
  QX_TRY(ensureKeysets());
  if (auto keyset = crypto::KeysetWithKID(loaded_.List, kid)) return keyset;
  // Calls load() itself, since ensureKeysets() returns at once when an active keyset is held. The
  // lock covers both lookups, so no other thread can replace the list between them.
  QX_TRY(load());
  return crypto::KeysetWithKID(loaded_.List, kid);
}

void KeysetController::SetActiveSigningKeyPair(crypto::ECDSAPrivateKey key) {
  const std::lock_guard lock(mutex_);
  if (!loaded_.Active) return;
  // A copy, as other threads may be reading the keyset that they were given.
  auto changed = std::make_shared<crypto::KeysetV1>(*loaded_.Active);
  changed->SigningKeyPair = std::move(key);
  // The active keyset is opened first, so front() is the same one. Both places must get the
  // changed copy, or a lookup through List would still find the old signing key pair.
  loaded_.List.front() = loaded_.Active = std::move(changed);
}

Result<model::EncryptedKeysets> KeysetController::AllEncrypted() const {
  if (auto cached = cache_ ? cache_->EncryptedKeysets() : std::nullopt) return *std::move(cached);
  auto keysets = QX_TRY(client_.Read<model::EncryptedKeysets>(endpoint::AccountKeysets(), request::Freshness::Any()));
  if (cache_) cache_->SetEncryptedKeysets(keysets);
  return keysets;
}

// Opens with the session's key alone, without openings or work alongside, and so leaves the cache
// as it is.
Result<OpenKeysets> KeysetController::DecryptKeysets(const model::EncryptedKeysets& encrypted) const {
  const auto session = QX_TRY(client_.Session());
  if (!session->MUK) return Fail("the session has no master unlock key");
  return api::DecryptKeysets(*session->MUK, encrypted);
}

void KeysetController::UseAhead(std::unique_ptr<OpenedAhead> ahead) {
  const std::lock_guard lock(mutex_);
  ahead_ = std::move(ahead);
}

std::optional<local::DecryptedVault> KeysetController::OpenedAheadVault(const model::Vault& record) {
  std::optional<model::OpenedCopy> copy;
  std::optional<local::DecryptedVault> vault;
  {
    const std::lock_guard lock(vaultsMutex_);
    if (openedVaults_.empty()) return std::nullopt;
    // The key is the whole record as JSON, not its UUID, so a record that has changed since it was
    // opened ahead finds nothing here and is opened in the usual way.
    const auto found = openedVaults_.find(json::Encode(record));
    if (found == openedVaults_.end()) return std::nullopt;
    // The record has passed the gate now, so the copy of what it opened to may be kept beside it, once.
    copy = std::exchange(found->second.Copy, std::nullopt);
    vault = found->second.Vault;
  }
  // Done after the lock is released, so that other threads need not wait for the cache. The vault
  // itself stays in the map and can be asked for again.
  keep(copy, false);
  return vault;
}

Result<local::DecryptedVault> KeysetController::OpenVault(const model::Vault& record,
                                                          const local::KeysetLookup& lookup) {
  if (auto opened = OpenedAheadVault(record)) return *std::move(opened);
  // Without a cache, combined access or a sealer there is nothing to keep the openings in or to
  // seal them with, so the vault is simply decrypted.
  const Sealer* seal = cache_ && record.CombinedAccess ? sealer() : nullptr;
  if (seal == nullptr) return local::DecryptVault(lookup, record);
  // Makes sure that a load has set loadedRecords_ before it is read below.
  QX_TRY(All());
  const auto loadedRecords = [&] {
    const std::lock_guard lock(mutex_);
    return loadedRecords_;
  };
  const std::string keysets = loadedRecords();
  std::optional<crypto::Openings> held;
  const std::optional<model::OpenedCopy> copy = cache_->OpenedVault(record.UUID);
  if (copy && request::Admit(*copy, request::Asked::Object(record.UUID, record.UUID).FromCache())) {
    held = seal->Open(*copy, record, keysets);
  }
  // With no usable copy this starts empty, and the decryptions that DecryptVault makes are noted
  // in it, which is what Grew() then tells.
  crypto::Openings openings = held ? *std::move(held) : crypto::Openings();
  local::DecryptedVault vault = QX_TRY(local::DecryptVault(lookup, record, &openings));
  // Keysets loaded again meanwhile would name other records.
  if (openings.Grew() && loadedRecords() == keysets) {
    if (auto sealed = seal->Seal(record, keysets, openings)) keep(*sealed, false);
  }
  return vault;
}

const Sealer* KeysetController::sealer() {
  // Decided once, at the first call: if there is no session then, sealer_ stays empty for the life
  // of the controller.
  std::call_once(sealerKnown_, [&] {
    if (const auto session = client_.Session(); session.ok() && *session) sealer_ = Sealer::Of(**session);
  });
  return sealer_ ? &*sealer_ : nullptr;
}

void KeysetController::keep(const std::optional<model::OpenedCopy>& copy, bool keysets) {
  if (!copy || !cache_) return;
  if (keysets) return cache_->SetOpenedKeysets(*copy);
  cache_->SetOpenedVault(*copy);
}

Status KeysetController::load() {
  // Moved out first, so the work ahead serves one load at most, even if that load fails.
  const std::unique_ptr<OpenedAhead> ahead = std::move(ahead_);
  std::optional<OpenedAhead::Taken> taken;
  // The copy that the work ahead read is judged as the cache would judge it if it read it again now.
  std::optional<model::EncryptedKeysets> encrypted;
  if (ahead && cache_) {
    taken = ahead->TakeCurrent(QX_TRY(client_.Session()),
                               [&](const model::EncryptedKeysets& copy) { return cache_->IsCurrentAhead(copy); });
    if (taken) encrypted = std::exchange(taken->Copies.Keysets, std::nullopt);
  }
  if (!taken) {
    encrypted = QX_TRY(AllEncrypted());
    // The copy read ahead was not current, but its opened keysets can still serve if they match
    // the records just fetched.
    if (ahead) taken = ahead->Take(QX_TRY(client_.Session()), *encrypted);
  }
  OpenedVaults vaults;
  OpenedAhead::Likely copies;
  // What the work ahead opened are these very records, or records encoded as these are.
  loadedRecords_ = taken ? std::move(taken->KeysetRecords) : Sealer::RecordsOf(*encrypted);
  if (taken) {
    loaded_ = QX_TRY(std::move(taken->Keysets));
    vaults = std::move(taken->Vaults);
    copies = std::move(taken->Copies);
    keep(taken->KeysetsCopy, true);
    if (cache_) cache_->Prime(std::move(taken->Prefetched));
    log::Debug(fmt::format("keysets: took the keysets and {} vaults opened ahead", vaults.size()));
  } else {
    loaded_ = QX_TRY(decryptKeeping(*encrypted));
  }
  // Reached only once the keysets have loaded. After a load without work ahead both are empty,
  // which drops the vaults that belonged to the keysets just replaced.
  const std::lock_guard lock(vaultsMutex_);
  openedVaults_ = std::move(vaults);
  aheadCopies_ = std::move(copies);
  return {};
}

// Opens the keysets with the decryptions held in the cache, and seals them anew only if some had
// to be made.
Result<OpenKeysets> KeysetController::decryptKeeping(const model::EncryptedKeysets& encrypted) {
  const Sealer* seal = cache_ ? sealer() : nullptr;
  if (seal == nullptr) return DecryptKeysets(encrypted);
  const auto session = QX_TRY(client_.Session());
  if (!session->MUK) return Fail("the session has no master unlock key");
  std::optional<crypto::Openings> held;
  if (const std::optional<model::OpenedCopy> copy = cache_->OpenedKeysets()) held = seal->Open(*copy, encrypted);
  crypto::Openings openings = held ? *std::move(held) : crypto::Openings();
  OpenKeysets opened = QX_TRY(api::DecryptKeysets(*session->MUK, encrypted, {}, &openings));
  if (openings.Grew()) {
    if (auto sealed = seal->Seal(encrypted, openings)) keep(*sealed, true);
  }
  return opened;
}

bool KeysetController::loadedAhead() {
  {
    // In a scope of its own, as All() takes the same mutex, which is not recursive.
    const std::lock_guard lock(mutex_);
    if (!ahead_ && !loaded_.Active) return false;
  }
  return All().ok();
}

std::optional<std::vector<model::Vault>> KeysetController::TakeAheadListing() {
  if (!loadedAhead()) return std::nullopt;
  const std::lock_guard lock(vaultsMutex_);
  if (!aheadCopies_.Listing) return std::nullopt;
  // Clearing the flag and emptying the vaults makes a second call give nothing, and leaves nothing
  // for TakeAheadVault() either.
  aheadCopies_.Listing = false;
  return std::exchange(aheadCopies_.Vaults, {});
}

std::optional<model::Vault> KeysetController::TakeAheadVault(std::string_view uuid) {
  if (!loadedAhead()) return std::nullopt;
  const std::lock_guard lock(vaultsMutex_);
  // A full listing is handed out whole; taking one vault from it would leave it short.
  if (aheadCopies_.Listing) return std::nullopt;
  const auto found = std::ranges::find(aheadCopies_.Vaults, uuid, &model::Vault::UUID);
  if (found == aheadCopies_.Vaults.end()) return std::nullopt;
  model::Vault vault = std::move(*found);
  aheadCopies_.Vaults.erase(found);
  return vault;
}

Status KeysetController::ensureKeysets() {
  // Only an active keyset counts as loaded, so a user without one causes a load at each call.
  if (loaded_.Active) return {};
  const Status status = load();
  if (!status.ok()) log::Debug(fmt::format("ensureKeysets: lazy keyset fetch failed: {}", status.error()));
  return status;
}

}  // namespace qx::api
