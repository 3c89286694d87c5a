#pragma once

#include <memory>

#include "base/task/context.h"
#include "base/task/event.h"
#include "plugins/registry/registry.h"
#include "records/local/item.h"
#include "terminal/qxio/io.h"

namespace qx::velmo {
class API;
}

namespace qx::setup {

// The lower-case names that make an item worth fetching when its title or a tag holds one.
std::vector<std::string> CandidateNames(const registry::CredentialTypeListing& credential,
                                        const schema::Executable& executable, const schema::CredentialUsage& usage);
bool IsCandidateItem(const local::DecryptedVaultItem& item, const std::vector<std::string>& names);

// Looks through all items in the background, while the user reads the first question. It stops with this object.
class ItemSearch {
 public:
  struct Findings {
    std::vector<local::DecryptedVaultItem> All;      // the active items, as listed
    std::vector<local::DecryptedVaultItem> Fitting;  // the candidates that have every required field, whole
  };

  // What goes wrong is written on the standard error of the IO, a copy of which the search keeps.
  ItemSearch(const std::shared_ptr<velmo::API>& api, const qxio::IO& io, const schema::CredentialType& type,
             const std::vector<std::string>& names);
  ItemSearch(const ItemSearch&) = delete;
  ~ItemSearch() { Stop(); }

  // No further item is fetched.
  void Stop() const { context_.Cancel(); }
  const Findings& Wait() const;

 private:
  const task::Context context_ = task::Context().WithCancel();
  const std::shared_ptr<Findings> findings_ = std::make_shared<Findings>();
  task::Event done_;
};

}  // namespace qx::setup
