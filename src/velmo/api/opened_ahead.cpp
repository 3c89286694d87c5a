#include "velmo/api/opened_ahead.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/json/record.h"
#include "base/task/thread.h"
#include "records/model/session.h"
#include "velmo/api/sealer.h"

namespace qx::api {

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

}  // namespace qx::api
