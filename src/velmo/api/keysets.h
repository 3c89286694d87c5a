#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/local/vault.h"
#include "records/model/keysets.h"
#include "security/crypto/keyset.h"
#include "velmo/api/client.h"

namespace qx::cache {
class Cache;
}

namespace qx::api {

struct OpenKeysets {
  std::shared_ptr<const crypto::KeysetV1> Active;  // the one that the master unlock key opens; null when there is none
  crypto::Keysets List;                            // in the order in which they were opened, the active one first
};

// Work that some open keysets make possible, such as opening the vaults whose keys they hold. Before each pass over the
// records `Work` is given the keysets open so far, and what it gives runs side by side with that pass; it is given
// each keyset that the pass opens too, with those, on the thread that opened it, so what waits for that keyset alone
// starts at once. It may be asked from several threads at once, and gives each piece of work once. The keysets that
// `Awaits` names are opened first in their pass.
using Alongside = std::vector<std::function<void()>>;
struct AlongsideKeysets {
  std::function<Alongside(const crypto::Keysets& open)> Work;
  std::function<bool(std::string_view keysetID)> Awaits;
};

// Opens every keyset to which a chain of keys leads from the master unlock key, and leaves the others out.
Result<OpenKeysets> DecryptKeysets(const crypto::MUK& muk, const model::EncryptedKeysets& encrypted,
                                   const AlongsideKeysets& alongside = {});

// Vaults opened from their records, by those records as they would be sent.
using OpenedVaults = std::map<std::string, local::DecryptedVault, std::less<>>;

// Keysets, and the vaults that they open, opened on a thread of their own from copies that are likely the current ones,
// such as the cache's before the overview can tell, so that the work overlaps the wait. They count only for the very
// records and session that a load then has. Destroying it waits for the thread.
class OpenedAhead {
 public:
  struct Likely {
    std::optional<model::EncryptedKeysets> Keysets;  // nothing means nothing to open
    std::vector<model::Vault> Vaults;
  };

  // Finds the likely copies on that thread too, and opens them with the session's key.
  OpenedAhead(std::shared_ptr<model::Session> session, std::function<Likely()> likely);
  // Starts finding them before the session is open, on the thread that opens them once `Open` gives it the session.
  explicit OpenedAhead(std::function<Likely()> likely);
  ~OpenedAhead();

  // Once. What `ready` waits for is waited for after the copies are found and before they are opened.
  void Open(std::shared_ptr<model::Session> session, std::function<void()> ready = {});

  struct Taken {
    Result<OpenKeysets> Keysets;
    OpenedVaults Vaults;  // those each of whose keys was among the keysets
  };

  // The outcome of opening `fetched` with `session`'s key, when that is what was opened here.
  std::optional<Taken> Take(const std::shared_ptr<model::Session>& session, const model::EncryptedKeysets& fetched);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The signed-in user's keysets, fetched and opened once. Safe from any thread. Its lock is held while it fetches, and
// so is always taken before that of the auth source.
class KeysetController {
 public:
  // Loads nothing yet. The cache may be null.
  explicit KeysetController(Client client, std::shared_ptr<cache::Cache> cache = nullptr);

  Result<OpenKeysets> All();
  Result<std::shared_ptr<const crypto::KeysetV1>> ActiveKeyset();  // may be null
  Result<std::shared_ptr<const crypto::KeysetV1>> RequireActiveKeyset();
  Result<crypto::Keysets> Keysets();

  // Reloads the keysets for an ID that it does not know, and gives null when it still does not.
  Result<std::shared_ptr<const crypto::Keyset>> KeysetWithKID(std::string_view kid);

  // Affects only the loaded keyset, for those who ask for it afterwards.
  void SetActiveSigningKeyPair(crypto::ECDSAPrivateKey key);

  // Keysets that the first load takes if it fetches the same.
  void UseAhead(std::unique_ptr<OpenedAhead> ahead);

  // The vault that `record` opens to, when it was opened ahead with the keysets that are loaded.
  std::optional<local::DecryptedVault> OpenedAheadVault(const model::Vault& record);

  // These two neither use nor change what is loaded.
  Result<model::EncryptedKeysets> AllEncrypted() const;
  Result<OpenKeysets> DecryptKeysets(const model::EncryptedKeysets& encrypted) const;

 private:
  Status load();
  Status ensureKeysets();

  const Client client_;
  const std::shared_ptr<cache::Cache> cache_;

  std::mutex mutex_;
  OpenKeysets loaded_;
  std::unique_ptr<OpenedAhead> ahead_;

  std::mutex vaultsMutex_;
  OpenedVaults openedVaults_;  // only while loaded_ holds the keysets that opened them
};

}  // namespace qx::api
