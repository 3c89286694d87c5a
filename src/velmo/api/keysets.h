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
#include "state/cache/cache.h"
#include "velmo/api/client.h"
#include "velmo/api/keyset_chain.h"
#include "velmo/api/opened_ahead.h"
#include "velmo/api/sealer.h"

namespace qx::api {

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
