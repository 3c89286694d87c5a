#include "velmo/api/keysets.h"

#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "base/json/record.h"
#include "base/log/log.h"
#include "base/task/pool.h"
#include "base/task/thread.h"
#include "core/errors/errors.h"
#include "platform/rpc/frame.h"
#include "records/model/session.h"
#include "security/crypto/primitives.h"
#include "security/random/random.h"
#include "state/cache/cache.h"
#include "velmo/endpoint/account.h"
#include "velmo/request/object.h"

namespace qx::api {

namespace {

Result<std::shared_ptr<crypto::Keyset>> openWith(const crypto::EncryptedKeyset& record, const crypto::Keyset& parent,
                                                 crypto::Openings* openings) {
  if (openings == nullptr) return record.Decrypt(parent);
  return record.Decrypt(crypto::Remembering(parent, *openings));
}

// Whether opening the record costs no RSA decryption, as the openings hold the one that it takes.
bool isHeld(const crypto::EncryptedKeyset& record, const crypto::Keyset& parent, const crypto::Openings* openings) {
  if (openings == nullptr) return false;
  std::optional<std::string> entry;
  if (const auto v1 = record.AsV1(); v1 && (*v1)->EncSymKey)
    entry = crypto::Openings::EntryOf(parent, *(*v1)->EncSymKey);
  if (const auto v2 = record.AsV2(); v2 && (*v2)->EncKeyData)
    entry = crypto::Openings::EntryOf(parent, *(*v2)->EncKeyData);
  return entry && openings->Find(*entry);
}

}  // namespace

Result<OpenKeysets> DecryptKeysets(const crypto::MUK& muk, const model::EncryptedKeysets& encrypted,
                                   const AlongsideKeysets& alongside, crypto::Openings* openings) {
  OpenKeysets open;
  std::map<std::string, const crypto::Keyset*> byID;
  const auto add = [&](std::shared_ptr<const crypto::Keyset> keyset) {
    byID[keyset->KeyID()] = keyset.get();
    open.List.push_back(std::move(keyset));
  };

  if (const crypto::EncryptedKeysetV1* primary = encrypted.EncryptedByMP()) {
    open.Active = std::make_shared<crypto::KeysetV1>(QX_TRY(primary->DecryptV1(muk)));
    add(open.Active);
  }

  // A record may open to a keyset of another ID than its own, so the IDs cannot tell which records are done.
  const size_t count = encrypted.Keysets.size();
  std::vector<bool> opened(count);
  for (bool progress = true; std::exchange(progress, false);) {
    // Each record costs an RSA decryption, and those whose parent is open at the start of a pass are independent, so
    // they are opened side by side first. The pass itself still goes one record after the other and only takes these
    // results, so the order of the list and the first error are those of opening them one by one.
    std::vector<const crypto::Keyset*> parents(count);
    std::vector<size_t> ready;
    for (size_t index = 0; index < count; ++index) {
      const crypto::EncryptedKeyset& record = encrypted.Keysets[index];
      if (opened[index] || byID.contains(record.GetUUID())) continue;
      const Result<std::string> parentID = record.GetEncryptedBy();
      if (!parentID.ok()) continue;
      if (const auto parent = byID.find(*parentID); parent != byID.end()) {
        parents[index] = parent->second;
        ready.push_back(index);
      }
    }
    if (alongside.Awaits) {
      std::stable_partition(ready.begin(), ready.end(),
                            [&](size_t index) { return alongside.Awaits(encrypted.Keysets[index].GetUUID()); });
    }
    // What the openings hold costs no RSA decryption, and is left to the pass itself.
    std::erase_if(ready, [&](size_t index) { return isHeld(encrypted.Keysets[index], *parents[index], openings); });
    std::vector<std::optional<Result<std::shared_ptr<crypto::Keyset>>>> early(count);
    const Alongside besides = alongside.Work ? alongside.Work(open.List) : Alongside();
    if (const size_t work = ready.size() + besides.size(); ready.size() > 1 || !besides.empty()) {
      const Status ignored = task::ForEach(work, std::min(work, task::CoreCount()), [&](size_t at) {
        if (at >= ready.size()) {
          besides[at - ready.size()]();
          return Status{};
        }
        const size_t index = ready[at];
        const auto& keyset = early[index].emplace(openWith(encrypted.Keysets[index], *parents[index], openings));
        // What waits for this keyset alone starts here at once, rather than after the slowest of the pass.
        if (alongside.Work && keyset.ok() && *keyset) {
          crypto::Keysets withIt = open.List;
          withIt.push_back(*keyset);
          for (const std::function<void()>& work : alongside.Work(withIt)) work();
        }
        return Status{};
      });
      (void)ignored;
    }

    for (size_t index = 0; index < count; ++index) {
      const crypto::EncryptedKeyset& record = encrypted.Keysets[index];
      if (opened[index] || byID.contains(record.GetUUID())) continue;
      const Result<std::string> parentID = record.GetEncryptedBy();
      if (!parentID.ok()) {
        return errors::Wrapf(parentID.error(), "failed to GetEncryptedBy for encrypted keyset {}", record.GetUUID());
      }
      const auto parent = byID.find(*parentID);
      if (parent == byID.end()) continue;
      const bool openedEarly = early[index] && parents[index] == parent->second;
      if (auto keyset = QX_TRY(openedEarly ? *std::move(early[index]) : openWith(record, *parent->second, openings))) {
        add(std::move(keyset));
      }
      opened[index] = progress = true;
    }
  }
  return open;
}

namespace {

constexpr std::string_view kSealLabel = "qx opened keys";

// A copy as it would be made of the records: all but what it seals.
model::OpenedCopy nameOf(const model::EncryptedKeysets& keysets, std::string records) {
  return {.Version = static_cast<uint32_t>(keysets.Version), .Records = std::move(records)};
}

model::OpenedCopy nameOf(const model::Vault& vault, std::string_view keysets) {
  return {
      .UUID = vault.UUID,
      .Version = vault.ContentVersion,
      .AttrVersion = vault.AttrVersion,
      .AccessVersion = vault.CombinedAccess ? vault.CombinedAccess->AccessVersion : 0,
      .Records = crypto::SHA256(rpc::Packer().Field(crypto::SHA256(json::Encode(vault))).Rest(keysets).Take()),
  };
}

bool sameName(const model::OpenedCopy& one, const model::OpenedCopy& other) {
  return one.UUID == other.UUID && one.Version == other.Version && one.AttrVersion == other.AttrVersion &&
         one.AccessVersion == other.AccessVersion && one.Records == other.Records;
}

}  // namespace

std::optional<Sealer> Sealer::Of(const model::Session& session) {
  if (!session.MUK || session.RawKey.empty()) return std::nullopt;
  const crypto::SecretBytes secret =
      crypto::SecretBytes::Take(rpc::Packer().Field(session.RawKey).Field(session.MUK->Key.Key).Take());
  return Sealer(crypto::HKDF(secret, session.UUID, kSealLabel), session.UUID);
}

std::string Sealer::RecordsOf(const model::EncryptedKeysets& keysets) {
  return RecordsOfEncoded(json::Encode(keysets.Keysets));
}

std::string Sealer::RecordsOfEncoded(std::string_view encoded) { return crypto::SHA256(encoded); }

Result<model::OpenedCopy> Sealer::Seal(const model::EncryptedKeysets& keysets, const crypto::Openings& openings) const {
  return seal(nameOf(keysets, RecordsOf(keysets)), openings);
}

Result<model::OpenedCopy> Sealer::Seal(const model::Vault& vault, std::string_view keysets,
                                       const crypto::Openings& openings) const {
  return seal(nameOf(vault, keysets), openings);
}

std::optional<crypto::Openings> Sealer::Open(const model::OpenedCopy& copy,
                                             const model::EncryptedKeysets& keysets) const {
  return Open(copy, keysets, RecordsOf(keysets));
}

std::optional<crypto::Openings> Sealer::Open(const model::OpenedCopy& copy, const model::EncryptedKeysets& keysets,
                                             std::string_view records) const {
  return open(copy, nameOf(keysets, std::string(records)));
}

std::optional<crypto::Openings> Sealer::Open(const model::OpenedCopy& copy, const model::Vault& vault,
                                             std::string_view keysets) const {
  return open(copy, nameOf(vault, keysets));
}

Result<model::OpenedCopy> Sealer::seal(model::OpenedCopy copy, const crypto::Openings& openings) const {
  copy.Nonce = random::NBytes(crypto::kGCMNonceSize);
  copy.Sealed = QX_TRY(crypto::SealGCM(key_, copy.Nonce, openings.Pack(), additionalData(copy)));
  return copy;
}

std::optional<crypto::Openings> Sealer::open(const model::OpenedCopy& copy, const model::OpenedCopy& expected) const {
  if (!sameName(copy, expected)) {
    log::Debug(fmt::format("opened keys: the copy beside {} names other records",
                           copy.UUID.empty() ? "the keysets" : copy.UUID));
    return std::nullopt;
  }
  Result<std::string> packed = crypto::OpenGCM(key_, copy.Nonce, copy.Sealed, additionalData(copy));
  Result<crypto::Openings> openings = packed ? crypto::Openings::Unpack(crypto::SecretBytes::Take(*std::move(packed)))
                                             : Result<crypto::Openings>(packed.error());
  if (!openings) {
    log::Debug(fmt::format("opened keys: the copy beside {} does not open: {}",
                           copy.UUID.empty() ? "the keysets" : copy.UUID, openings.error()));
    return std::nullopt;
  }
  return *std::move(openings);
}

std::string Sealer::additionalData(const model::OpenedCopy& copy) const {
  return rpc::Packer()
      .Field(kSealLabel)
      .Field(session_)
      .Field(copy.UUID)
      .Number(copy.Version)
      .Number(copy.AttrVersion)
      .Number(copy.AccessVersion)
      .Rest(copy.Records)
      .Take();
}

namespace {

// The records as they would be sent, for telling whether two lists are the same.
std::string recordsOf(const model::EncryptedKeysets& keysets) { return json::Encode(keysets.Keysets); }

bool sameKey(const crypto::MUK& one, const crypto::MUK& other) {
  return one.Key.KID == other.Key.KID && one.Key.Key == other.Key.Key;
}

// The ID of the key that opening the vault looks up first.
std::string_view firstKeyOf(const model::Vault& vault) {
  if (vault.CombinedAccess) return vault.CombinedAccess->EncVaultKey.KID;
  return vault.Access.empty() ? std::string_view() : vault.Access.front().EncryptedBy;
}

// What opening one vault ahead gave, and what it took.
struct AheadVault {
  std::optional<local::DecryptedVault> Opened;
  crypto::Keysets Used;
  crypto::Openings Openings;  // from the copy that the daemon keeps, if it opened
};

// Each vault is opened as soon as the keyset that holds its key is, side by side with the keysets that are still to
// open. Only a vault whose every lookup finds a keyset counts: opening one of the others later may fetch the keysets
// again, and taking it from here would skip that request. What the daemon keeps of what they opened to before is
// taken where it names these very records; when it holds every RSA decryption, nothing is worth sharing out.
OpenedAhead::Taken openAhead(const crypto::MUK& key, const std::optional<Sealer>& sealer,
                             const OpenedAhead::Likely& copies, const std::string& keysetRecords) {
  const std::vector<model::Vault>& records = copies.Vaults;
  std::optional<crypto::Openings> keysetOpenings;
  if (sealer && copies.OpenedKeysets) {
    keysetOpenings = sealer->Open(*copies.OpenedKeysets, *copies.Keysets, keysetRecords);
  }
  bool allHeld = keysetOpenings.has_value();
  std::vector<AheadVault> ahead(records.size());
  for (size_t at = 0; at < records.size(); ++at) {
    const auto& copy = at < copies.OpenedVaults.size() ? copies.OpenedVaults[at] : std::nullopt;
    std::optional<crypto::Openings> held;
    if (sealer && copy) held = sealer->Open(*copy, records[at], keysetRecords);
    allHeld = allHeld && held.has_value();
    if (held) ahead[at].Openings = *std::move(held);
  }
  if (!keysetOpenings) keysetOpenings.emplace();

  const auto openVault = [&](size_t at, const crypto::Keysets& open) {
    const local::KeysetLookup lookup = [&](std::string_view kid) -> Result<std::shared_ptr<const crypto::Keyset>> {
      if (auto keyset = crypto::KeysetWithKID(open, kid)) {
        ahead[at].Used.push_back(keyset);
        return keyset;
      }
      return Fail("keyset {} is not open", kid);
    };
    if (Result<local::DecryptedVault> vault = local::DecryptVault(lookup, records[at], &ahead[at].Openings)) {
      ahead[at].Opened = *std::move(vault);
    }
  };

  std::vector<bool> started(records.size());
  std::mutex startedMutex;  // the pass's threads ask for work too
  AlongsideKeysets openVaults;
  openVaults.Awaits = [&](std::string_view kid) {
    const std::lock_guard lock(startedMutex);
    for (size_t at = 0; at < records.size(); ++at) {
      if (!started[at] && firstKeyOf(records[at]) == kid) return true;
    }
    return false;
  };
  openVaults.Work = [&](const crypto::Keysets& open) {
    const std::lock_guard lock(startedMutex);
    Alongside work;
    for (size_t at = 0; at < records.size(); ++at) {
      if (started[at] || !crypto::KeysetWithKID(open, firstKeyOf(records[at]))) continue;
      started[at] = true;
      work.emplace_back([&, at, open] { openVault(at, open); });
    }
    return work;
  };
  Result<OpenKeysets> keysets =
      DecryptKeysets(key, *copies.Keysets, allHeld ? AlongsideKeysets() : openVaults, &*keysetOpenings);
  if (!keysets) return {std::move(keysets), {}};
  if (allHeld) {
    for (size_t at = 0; at < records.size(); ++at) openVault(at, keysets->List);
  }

  // Each keyset that opened a vault must be the one that the load keeps under its ID: one opened early may have been
  // set aside, and one that opened later with the same ID hides both from lookups.
  const auto kept = [&](const std::shared_ptr<const crypto::Keyset>& keyset) {
    return crypto::KeysetWithKID(keysets->List, keyset->KeyID()) == keyset;
  };
  OpenedVaults byRecord;
  for (size_t at = 0; at < records.size(); ++at) {
    if (!ahead[at].Opened || !std::ranges::all_of(ahead[at].Used, kept)) continue;
    std::optional<model::OpenedCopy> copy;
    if (sealer && ahead[at].Openings.Grew()) {
      if (auto sealed = sealer->Seal(records[at], keysetRecords, ahead[at].Openings)) copy = *std::move(sealed);
    }
    byRecord.emplace(json::Encode(records[at]), OpenedVault{*std::move(ahead[at].Opened), std::move(copy)});
  }
  std::optional<model::OpenedCopy> keysetsCopy;
  if (sealer && keysetOpenings->Grew()) {
    if (auto sealed = sealer->Seal(*copies.Keysets, *keysetOpenings)) keysetsCopy = *std::move(sealed);
  }
  return {std::move(keysets), std::move(byRecord), std::move(keysetsCopy)};
}

}  // namespace

struct OpenedAhead::Opened {
  model::EncryptedKeysets Keysets;
  std::string Records;
  Taken Result;
  Likely Copies;  // the vaults
};

struct OpenedAhead::State {
  struct Given {
    std::optional<crypto::MUK> Key;  // a copy, as the session may change while they are opened
    std::optional<Sealer> Seal;      // of the same session
    std::function<void()> Ready;
  };

  std::shared_ptr<model::Session> Session;
  std::optional<crypto::MUK> Key;  // that opened them
  std::promise<Given> Giving;
  bool Gave = false;
  std::future<std::optional<Opened>> Work;
  std::optional<std::optional<Opened>> Done;  // what the work gave, once it is taken
  std::thread Worker;

  ~State() {
    if (!Gave) Giving.set_value({});
    if (Worker.joinable()) Worker.join();
  }
};

OpenedAhead::OpenedAhead(std::shared_ptr<model::Session> session, std::function<Likely()> likely)
    : OpenedAhead(std::move(likely)) {
  Open(std::move(session));
}

OpenedAhead::OpenedAhead(std::function<Likely()> likely, Prefetch prefetch) : state_(std::make_unique<State>()) {
  try {
    auto work = std::make_shared<std::packaged_task<std::optional<Opened>()>>(
        [likely = std::move(likely), prefetch = std::move(prefetch), given = state_->Giving.get_future()]() mutable {
          Likely copies = likely();
          const State::Given session = given.get();
          if (!copies.Keysets || !session.Key) return std::optional<Opened>();
          if (session.Ready) session.Ready();
          // Encoded and named once: the load compares the one and keeps the other.
          std::string records = recordsOf(*copies.Keysets);
          const std::string named = Sealer::RecordsOfEncoded(records);
          Taken taken = openAhead(*session.Key, session.Seal, copies, named);
          taken.KeysetRecords = named;
          if (prefetch && taken.Keysets) taken.Prefetched = prefetch(taken.Vaults);
          model::EncryptedKeysets keysets = *std::move(copies.Keysets);
          copies.Keysets.reset();
          return std::optional<Opened>({std::move(keysets), std::move(records), std::move(taken), std::move(copies)});
        });
    std::future<std::optional<Opened>> opened = work->get_future();
    state_->Worker = task::StartThread([work] { (*work)(); });
    state_->Work = std::move(opened);
  } catch (const std::system_error&) {
    // Then the load opens them itself.
  }
}

// The state waits for its thread.
OpenedAhead::~OpenedAhead() = default;

void OpenedAhead::Open(std::shared_ptr<model::Session> session, std::function<void()> ready) {
  if (std::exchange(state_->Gave, true)) return;
  if (session && session->MUK) state_->Key = session->MUK;
  state_->Session = std::move(session);
  std::optional<Sealer> seal = state_->Session ? Sealer::Of(*state_->Session) : std::nullopt;
  state_->Giving.set_value({state_->Key, std::move(seal), std::move(ready)});
}

OpenedAhead::Opened* OpenedAhead::opened(const std::shared_ptr<model::Session>& session) {
  // Without the session, the work would wait for it for ever.
  if (!state_->Work.valid() || !state_->Gave) return nullptr;
  if (!state_->Done) state_->Done.emplace(state_->Work.get());
  if (!*state_->Done || session != state_->Session || !session || !session->MUK || !state_->Key ||
      !sameKey(*session->MUK, *state_->Key)) {
    return nullptr;
  }
  return &**state_->Done;
}

std::optional<OpenedAhead::Taken> OpenedAhead::Take(const std::shared_ptr<model::Session>& session,
                                                    const model::EncryptedKeysets& fetched) {
  Opened* done = opened(session);
  if (done == nullptr || done->Records != recordsOf(fetched)) return std::nullopt;
  std::optional<Taken> taken = std::move(done->Result);
  state_->Done->reset();
  return taken;
}

std::optional<OpenedAhead::Taken> OpenedAhead::TakeCurrent(
    const std::shared_ptr<model::Session>& session,
    const std::function<bool(const model::EncryptedKeysets&)>& current) {
  Opened* done = opened(session);
  if (done == nullptr || !current(done->Keysets)) return std::nullopt;
  std::optional<Taken> taken = std::move(done->Result);
  taken->Copies = std::move(done->Copies);
  taken->Copies.Keysets = std::move(done->Keysets);
  state_->Done->reset();
  return taken;
}

KeysetController::KeysetController(Client client, std::shared_ptr<cache::Cache> cache)
    : client_(std::move(client)), cache_(std::move(cache)) {}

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
  QX_TRY(load());
  return crypto::KeysetWithKID(loaded_.List, kid);
}

void KeysetController::SetActiveSigningKeyPair(crypto::ECDSAPrivateKey key) {
  const std::lock_guard lock(mutex_);
  if (!loaded_.Active) return;
  // A copy, as other threads may be reading the keyset that they were given.
  auto changed = std::make_shared<crypto::KeysetV1>(*loaded_.Active);
  changed->SigningKeyPair = std::move(key);
  loaded_.List.front() = loaded_.Active = std::move(changed);
}

Result<model::EncryptedKeysets> KeysetController::AllEncrypted() const {
  if (auto cached = cache_ ? cache_->EncryptedKeysets() : std::nullopt) return *std::move(cached);
  auto keysets = QX_TRY(client_.Read<model::EncryptedKeysets>(endpoint::AccountKeysets(), request::Freshness::Any()));
  if (cache_) cache_->SetEncryptedKeysets(keysets);
  return keysets;
}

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
    const auto found = openedVaults_.find(json::Encode(record));
    if (found == openedVaults_.end()) return std::nullopt;
    // The record has passed the gate now, so the copy of what it opened to may be kept beside it, once.
    copy = std::exchange(found->second.Copy, std::nullopt);
    vault = found->second.Vault;
  }
  keep(copy, false);
  return vault;
}

Result<local::DecryptedVault> KeysetController::OpenVault(const model::Vault& record,
                                                          const local::KeysetLookup& lookup) {
  if (auto opened = OpenedAheadVault(record)) return *std::move(opened);
  const Sealer* seal = cache_ && record.CombinedAccess ? sealer() : nullptr;
  if (seal == nullptr) return local::DecryptVault(lookup, record);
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
  crypto::Openings openings = held ? *std::move(held) : crypto::Openings();
  local::DecryptedVault vault = QX_TRY(local::DecryptVault(lookup, record, &openings));
  // Keysets loaded again meanwhile would name other records.
  if (openings.Grew() && loadedRecords() == keysets) {
    if (auto sealed = seal->Seal(record, keysets, openings)) keep(*sealed, false);
  }
  return vault;
}

const Sealer* KeysetController::sealer() {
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
  const std::lock_guard lock(vaultsMutex_);
  openedVaults_ = std::move(vaults);
  aheadCopies_ = std::move(copies);
  return {};
}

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
    const std::lock_guard lock(mutex_);
    if (!ahead_ && !loaded_.Active) return false;
  }
  return All().ok();
}

std::optional<std::vector<model::Vault>> KeysetController::TakeAheadListing() {
  if (!loadedAhead()) return std::nullopt;
  const std::lock_guard lock(vaultsMutex_);
  if (!aheadCopies_.Listing) return std::nullopt;
  aheadCopies_.Listing = false;
  return std::exchange(aheadCopies_.Vaults, {});
}

std::optional<model::Vault> KeysetController::TakeAheadVault(std::string_view uuid) {
  if (!loadedAhead()) return std::nullopt;
  const std::lock_guard lock(vaultsMutex_);
  if (aheadCopies_.Listing) return std::nullopt;
  const auto found = std::ranges::find(aheadCopies_.Vaults, uuid, &model::Vault::UUID);
  if (found == aheadCopies_.Vaults.end()) return std::nullopt;
  model::Vault vault = std::move(*found);
  aheadCopies_.Vaults.erase(found);
  return vault;
}

Status KeysetController::ensureKeysets() {
  if (loaded_.Active) return {};
  const Status status = load();
  if (!status.ok()) log::Debug(fmt::format("ensureKeysets: lazy keyset fetch failed: {}", status.error()));
  return status;
}

}  // namespace qx::api
