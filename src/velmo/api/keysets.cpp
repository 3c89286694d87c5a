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
#include "records/model/session.h"
#include "state/cache/cache.h"
#include "velmo/endpoint/account.h"

namespace qx::api {

Result<OpenKeysets> DecryptKeysets(const crypto::MUK& muk, const model::EncryptedKeysets& encrypted,
                                   const AlongsideKeysets& alongside) {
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
    std::vector<std::optional<Result<std::shared_ptr<crypto::Keyset>>>> early(count);
    const Alongside besides = alongside.Work ? alongside.Work(open.List) : Alongside();
    if (const size_t work = ready.size() + besides.size(); ready.size() > 1 || !besides.empty()) {
      const Status ignored = task::ForEach(work, std::min(work, task::CoreCount()), [&](size_t at) {
        if (at >= ready.size()) {
          besides[at - ready.size()]();
          return Status{};
        }
        const size_t index = ready[at];
        const auto& keyset = early[index].emplace(encrypted.Keysets[index].Decrypt(*parents[index]));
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
      if (auto keyset = QX_TRY(openedEarly ? *std::move(early[index]) : record.Decrypt(*parent->second))) {
        add(std::move(keyset));
      }
      opened[index] = progress = true;
    }
  }
  return open;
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

// Each vault is opened as soon as the keyset that holds its key is, side by side with the keysets that are still to
// open. Only a vault whose every lookup finds a keyset counts: opening one of the others later may fetch the keysets
// again, and taking it from here would skip that request.
OpenedAhead::Taken openAhead(const crypto::MUK& key, const OpenedAhead::Likely& copies) {
  const std::vector<model::Vault>& records = copies.Vaults;
  std::vector<std::optional<local::DecryptedVault>> opened(records.size());
  std::vector<crypto::Keysets> used(records.size());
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
      work.emplace_back([&, at, open] {
        const local::KeysetLookup lookup = [&](std::string_view kid) -> Result<std::shared_ptr<const crypto::Keyset>> {
          if (auto keyset = crypto::KeysetWithKID(open, kid)) {
            used[at].push_back(keyset);
            return keyset;
          }
          return Fail("keyset {} is not open", kid);
        };
        if (Result<local::DecryptedVault> vault = local::DecryptVault(lookup, records[at]))
          opened[at] = *std::move(vault);
      });
    }
    return work;
  };
  Result<OpenKeysets> keysets = DecryptKeysets(key, *copies.Keysets, openVaults);
  if (!keysets) return {std::move(keysets), {}};

  // Each keyset that opened a vault must be the one that the load keeps under its ID: one opened early may have been
  // set aside, and one that opened later with the same ID hides both from lookups.
  const auto kept = [&](const std::shared_ptr<const crypto::Keyset>& keyset) {
    return crypto::KeysetWithKID(keysets->List, keyset->KeyID()) == keyset;
  };
  OpenedVaults byRecord;
  for (size_t at = 0; at < records.size(); ++at) {
    if (opened[at] && std::ranges::all_of(used[at], kept)) {
      byRecord.emplace(json::Encode(records[at]), *std::move(opened[at]));
    }
  }
  return {std::move(keysets), std::move(byRecord)};
}

}  // namespace

struct OpenedAhead::State {
  struct Opened {
    std::string Records;
    Taken Result;
  };
  struct Given {
    std::optional<crypto::MUK> Key;  // a copy, as the session may change while they are opened
    std::function<void()> Ready;
  };

  std::shared_ptr<model::Session> Session;
  std::optional<crypto::MUK> Key;  // that opened them
  std::promise<Given> Giving;
  bool Gave = false;
  std::future<std::optional<Opened>> Work;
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

OpenedAhead::OpenedAhead(std::function<Likely()> likely) : state_(std::make_unique<State>()) {
  try {
    auto work = std::make_shared<std::packaged_task<std::optional<State::Opened>()>>(
        [likely = std::move(likely), given = state_->Giving.get_future()]() mutable {
          const Likely copies = likely();
          const State::Given session = given.get();
          if (!copies.Keysets || !session.Key) return std::optional<State::Opened>();
          if (session.Ready) session.Ready();
          return std::optional<State::Opened>({recordsOf(*copies.Keysets), openAhead(*session.Key, copies)});
        });
    std::future<std::optional<State::Opened>> opened = work->get_future();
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
  state_->Giving.set_value({state_->Key, std::move(ready)});
}

std::optional<OpenedAhead::Taken> OpenedAhead::Take(const std::shared_ptr<model::Session>& session,
                                                    const model::EncryptedKeysets& fetched) {
  // Without the session, the work would wait for it for ever.
  if (!state_->Work.valid() || !state_->Gave) return std::nullopt;
  std::optional<State::Opened> opened = state_->Work.get();
  if (!opened || session != state_->Session || !session || !session->MUK || !state_->Key ||
      !sameKey(*session->MUK, *state_->Key)) {
    return std::nullopt;
  }
  if (opened->Records != recordsOf(fetched)) return std::nullopt;
  return std::move(opened->Result);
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
  const std::lock_guard lock(vaultsMutex_);
  if (openedVaults_.empty()) return std::nullopt;
  const auto found = openedVaults_.find(json::Encode(record));
  if (found == openedVaults_.end()) return std::nullopt;
  return found->second;
}

Status KeysetController::load() {
  const model::EncryptedKeysets encrypted = QX_TRY(AllEncrypted());
  const std::unique_ptr<OpenedAhead> ahead = std::move(ahead_);
  std::optional<OpenedAhead::Taken> taken;
  if (ahead) taken = ahead->Take(QX_TRY(client_.Session()), encrypted);
  OpenedVaults vaults;
  if (taken) {
    loaded_ = QX_TRY(std::move(taken->Keysets));
    vaults = std::move(taken->Vaults);
    log::Debug(fmt::format("keysets: took the keysets and {} vaults opened ahead", vaults.size()));
  } else {
    loaded_ = QX_TRY(DecryptKeysets(encrypted));
  }
  const std::lock_guard lock(vaultsMutex_);
  openedVaults_ = std::move(vaults);
  return {};
}

Status KeysetController::ensureKeysets() {
  if (loaded_.Active) return {};
  const Status status = load();
  if (!status.ok()) log::Debug(fmt::format("ensureKeysets: lazy keyset fetch failed: {}", status.error()));
  return status;
}

}  // namespace qx::api
