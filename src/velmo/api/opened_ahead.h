#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result/result.h"
#include "records/local/vault.h"
#include "records/model/keysets.h"
#include "records/model/opened.h"
#include "records/model/vault.h"
#include "state/cache/cache.h"
#include "velmo/api/keyset_chain.h"

namespace qx::model {
class Session;
}

namespace qx::api {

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

}  // namespace qx::api
