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
#include "records/model/opened.h"
#include "security/crypto/keyset.h"
#include "security/crypto/openings.h"
#include "state/cache/cache.h"
#include "velmo/api/client.h"

namespace qx::model {
class Session;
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

// Opens every keyset to which a chain of keys leads from the master unlock key, and leaves the others out. With
// openings, the RSA decryptions that they hold are taken from there, and those made are noted there.
Result<OpenKeysets> DecryptKeysets(const crypto::MUK& muk, const model::EncryptedKeysets& encrypted,
                                   const AlongsideKeysets& alongside = {}, crypto::Openings* openings = nullptr);

// What a session seals the copies of what its keysets and vaults opened to with (model::OpenedCopy). Its key is
// derived from the session key and the master unlock key, which only the session's file holds: nothing that the
// daemon holds leads to it, and no copy opens once the file is gone.
class Sealer {
 public:
  static std::optional<Sealer> Of(const model::Session& session);  // none without a master unlock key

  // How a copy names the keysets' records: a digest of them as they would be sent, or of that encoding.
  static std::string RecordsOf(const model::EncryptedKeysets& keysets);
  static std::string RecordsOfEncoded(std::string_view encoded);

  // A copy of the openings, naming the keysets, or the vault and the keysets that opened it (named by RecordsOf).
  Result<model::OpenedCopy> Seal(const model::EncryptedKeysets& keysets, const crypto::Openings& openings) const;
  Result<model::OpenedCopy> Seal(const model::Vault& vault, std::string_view keysets,
                                 const crypto::Openings& openings) const;

  // What the copy keeps when it names those very records and opens under this session's key; any other is a miss.
  std::optional<crypto::Openings> Open(const model::OpenedCopy& copy, const model::EncryptedKeysets& keysets) const;
  std::optional<crypto::Openings> Open(const model::OpenedCopy& copy, const model::EncryptedKeysets& keysets,
                                       std::string_view records) const;  // RecordsOf(keysets), as the caller has it
  std::optional<crypto::Openings> Open(const model::OpenedCopy& copy, const model::Vault& vault,
                                       std::string_view keysets) const;

 private:
  Sealer(crypto::SecretBytes key, std::string session) : key_(std::move(key)), session_(std::move(session)) {}
  Result<model::OpenedCopy> seal(model::OpenedCopy copy, const crypto::Openings& openings) const;
  std::optional<crypto::Openings> open(const model::OpenedCopy& copy, const model::OpenedCopy& expected) const;
  std::string additionalData(const model::OpenedCopy& copy) const;

  crypto::SecretBytes key_;
  std::string session_;  // its ID
};

// A vault opened from its record, and the copy of what opening it took that is still to be kept beside the record.
struct OpenedVault {
  local::DecryptedVault Vault;
  std::optional<model::OpenedCopy> Copy;
};

// Vaults opened from their records, by those records as they would be sent.
using OpenedVaults = std::map<std::string, OpenedVault, std::less<>>;

// Keysets, and the vaults that they open, opened on a thread of their own from copies that are likely the current ones,
// such as the cache's before the overview can tell, so that the work overlaps the wait. They count only for the very
// records and session that a load then has. Destroying it waits for the thread.
class OpenedAhead {
 public:
  struct Likely {
    std::optional<model::EncryptedKeysets> Keysets;  // nothing means nothing to open
    std::vector<model::Vault> Vaults;
    // What they opened to before, as the daemon keeps it; one a vault, or none.
    std::optional<model::OpenedCopy> OpenedKeysets;
    std::vector<std::optional<model::OpenedCopy>> OpenedVaults;
    bool Listing = false;  // the vaults are the listing as it is kept, rather than vaults read one by one
  };

  // Finds the likely copies on that thread too, and opens them with the session's key.
  OpenedAhead(std::shared_ptr<model::Session> session, std::function<Likely()> likely);
  // What the command will read of the vaults once they are open, asked of the daemon on the same thread while the
  // overview is on its way. The load hands it to the cache, which judges each copy when it is read.
  using Prefetch = std::function<cache::Prefetched(const OpenedVaults& vaults)>;

  // Starts finding them before the session is open, on the thread that opens them once `Open` gives it the session.
  explicit OpenedAhead(std::function<Likely()> likely, Prefetch prefetch = {});
  ~OpenedAhead();

  // Once. What `ready` waits for is waited for after the copies are found and before they are opened.
  void Open(std::shared_ptr<model::Session> session, std::function<void()> ready = {});

  struct Taken {
    Result<OpenKeysets> Keysets;
    OpenedVaults Vaults;                           // those each of whose keys was among the keysets
    std::optional<model::OpenedCopy> KeysetsCopy;  // to keep, when opening them cost RSA decryptions
    Likely Copies;  // by TakeCurrent: the vaults that were read, for the cache to judge in place of reading them
    cache::Prefetched Prefetched;
    std::string KeysetRecords;  // Sealer::RecordsOf the keysets that were opened
  };

  // The outcome of opening `fetched` with `session`'s key, when that is what was opened here.
  std::optional<Taken> Take(const std::shared_ptr<model::Session>& session, const model::EncryptedKeysets& fetched);
  // The outcome of opening the copy that was read here, with `session`'s key, when `current` finds that copy current:
  // a load then has the very records that were opened, without reading them again.
  std::optional<Taken> TakeCurrent(const std::shared_ptr<model::Session>& session,
                                   const std::function<bool(const model::EncryptedKeysets&)>& current);

 private:
  struct Opened;
  Opened* opened(const std::shared_ptr<model::Session>& session);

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

  // The vault that `record` opens to: opened ahead, or else with `lookup` and what the cache keeps of what it opened to
  // before, which it then keeps anew if opening it cost an RSA decryption.
  Result<local::DecryptedVault> OpenVault(const model::Vault& record, const local::KeysetLookup& lookup);

  // The daemon's copy of the vault listing, or of one vault, that the work ahead read and whose keysets the load took,
  // once: the cache judges it as it would judge a copy that it read now, which would cost a round trip and its
  // decoding. These load the keysets first, as that decides whether there is one.
  std::optional<std::vector<model::Vault>> TakeAheadListing();
  std::optional<model::Vault> TakeAheadVault(std::string_view uuid);

  // These two neither use nor change what is loaded.
  Result<model::EncryptedKeysets> AllEncrypted() const;
  Result<OpenKeysets> DecryptKeysets(const model::EncryptedKeysets& encrypted) const;

 private:
  Status load();
  Status ensureKeysets();
  Result<OpenKeysets> decryptKeeping(const model::EncryptedKeysets& encrypted);
  bool loadedAhead();  // without loading the keysets unless a load would take work ahead

  const Client client_;
  const std::shared_ptr<cache::Cache> cache_;

  // The copies that the session seals, once known.
  const Sealer* sealer();
  void keep(const std::optional<model::OpenedCopy>& copy, bool keysets);

  std::mutex mutex_;
  OpenKeysets loaded_;
  std::string loadedRecords_;  // Sealer::RecordsOf those that loaded_ was opened from
  std::unique_ptr<OpenedAhead> ahead_;

  std::mutex vaultsMutex_;
  OpenedVaults openedVaults_;        // only while loaded_ holds the keysets that opened them
  OpenedAhead::Likely aheadCopies_;  // the same; their keysets are taken

  std::once_flag sealerKnown_;
  std::optional<Sealer> sealer_;
};

}  // namespace qx::api
