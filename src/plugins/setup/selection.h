#pragma once

#include <functional>
#include <memory>

#include "plugins/profiles/profile.h"
#include "plugins/registry/registry.h"
#include "records/local/item.h"

namespace qx::velmo {
class API;
}

// The questions by which a user gives a wrapped command its credentials.
namespace qx::setup {

struct Selection {
  profiles::Profile Profile;
  // One for each entry, as saved. A lookup in this process would still give them as they were before a renaming.
  std::vector<local::DecryptedVaultItem> Items;
  // The writes of a held selection, in order: new items, renamed items, the history of used items.
  std::vector<std::function<Status()>> Held;
};

// Held writes wait until the caller knows that it can keep what is chosen; the items are then not looked up again.
enum class Writes { kAtOnce, kHeld };

// Asks for the credential types and items of each usage. It may create or edit items and adds to the history of used
// items, but saves no profile.
Result<Selection> ConfigureCredentials(const registry::ExecutableListing& target, const registry::Registry& plugins,
                                       const qxio::IO& io, const std::shared_ptr<velmo::API>& api,
                                       std::string_view configDir, Writes writes = Writes::kAtOnce);
// Makes the held writes; the first failure ends them.
Status SaveHeld(Selection& selection);

// The usage that a profile's entry serves. It points into the executable.
Result<const schema::CredentialUsage*> SelectUsage(std::string_view usageID, const schema::Executable& executable);

Result<std::string> GetAccountID(const velmo::API& api);

}  // namespace qx::setup
