#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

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

// Opens every keyset to which a chain of keys leads from the master unlock key, and leaves the others out.
Result<OpenKeysets> DecryptKeysets(const crypto::MUK& muk, const model::EncryptedKeysets& encrypted);

// Keysets opened on a thread of their own from a copy that is likely the current one, such as the cache's before the
// overview can tell, so that the work overlaps the wait. They count only for the very records and session that a load
// then has. Destroying it waits for the thread.
class KeysetsAhead {
 public:
  // Finds the likely copy on that thread too; nothing there means nothing to open.
  KeysetsAhead(std::shared_ptr<model::Session> session, std::function<std::optional<model::EncryptedKeysets>()> likely);
  ~KeysetsAhead();

  // The outcome of opening `fetched` with `session`'s key, when that is what was opened here.
  std::optional<Result<OpenKeysets>> Take(const std::shared_ptr<model::Session>& session,
                                          const model::EncryptedKeysets& fetched);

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
  void UseAhead(std::unique_ptr<KeysetsAhead> ahead);

  // These two neither use nor change what is loaded.
  Result<model::EncryptedKeysets> AllEncrypted() const;
  Result<OpenKeysets> DecryptKeysets(const model::EncryptedKeysets& encrypted) const;

 private:
  Result<OpenKeysets> open(const model::EncryptedKeysets& encrypted, KeysetsAhead* ahead) const;
  Status load();
  Status ensureKeysets();

  const Client client_;
  const std::shared_ptr<cache::Cache> cache_;

  std::mutex mutex_;
  OpenKeysets loaded_;
  std::unique_ptr<KeysetsAhead> ahead_;
};

}  // namespace qx::api
