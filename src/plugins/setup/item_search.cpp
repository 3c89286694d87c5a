#include "plugins/setup/item_search.h"

#include <algorithm>

#include "base/task/pool.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "plugins/runner/fields.h"
#include "secrets/filters/filters.h"
#include "secrets/search/item.h"
#include "velmo/api/items.h"
#include "velmo/velmo.h"

namespace qx::setup {
namespace {

using Item = local::DecryptedVaultItem;

// Problems go to standard error as they happen, while the user may still be reading the first question.
ItemSearch::Findings find(velmo::API& api, const qxio::IO& io, const schema::CredentialType& type,
                          const std::vector<std::string>& names, const task::Context& context) {
  Result<std::vector<Item>> listed = search::AllItems(api);
  if (!listed) {
    Ignore(io.Stderr().Print("{}\n", listed.error().Message()));
    return {};
  }
  ItemSearch::Findings findings{
      .All = filters::FilterDecryptedVaultItems(*std::move(listed), {filters::NotArchivedFilter})};

  std::vector<const Item*> candidates;
  for (const Item& item : findings.All) {
    if (IsCandidateItem(item, names)) candidates.push_back(&item);
  }
  std::vector<std::optional<Result<Item>>> fetched(candidates.size());
  api.Items().StartItemUsageBuffering();
  Ignore(task::ForEach(candidates.size(), task::kRequestWorkers, [&](size_t i) -> Status {
    QX_TRY(context.Check());
    fetched[i] = search::ItemFromQuery(api, candidates[i]->UUID, candidates[i]->VaultUUID);
    return {};
  }));
  api.Items().FinishItemUsageBuffering();

  std::optional<Error> failure;
  for (std::optional<Result<Item>>& slot : fetched) {
    if (!slot) continue;
    Result<Item>& item = *slot;
    if (item && runner::ItemHasAllRequiredFields(*item, type)) findings.Fitting.push_back(std::move(*item));
    if (!item && !failure) failure = item.error();
  }
  if (failure) Ignore(io.Stderr().Print("failed to get all items: {}\n", *failure));
  return findings;
}

}  // namespace

std::vector<std::string> CandidateNames(const registry::CredentialTypeListing& credential,
                                        const schema::Executable& executable, const schema::CredentialUsage& usage) {
  // An empty name is held by every item: a usage that names no plugin, as most do, makes every item a candidate.
  std::vector<std::string> names = {credential.CredentialType.Name, executable.Name, executable.Command(), usage.Name,
                                    usage.Plugin};
  for (std::string& name : names) name = text::ToLower(name);
  return names;
}

bool IsCandidateItem(const Item& item, const std::vector<std::string>& names) {
  const auto holdsName = [&](std::string_view label) {
    const std::string lower = text::ToLower(label);
    return std::ranges::any_of(names, [&](const std::string& name) { return text::Contains(lower, name); });
  };
  return holdsName(item.Overview.Title) || std::ranges::any_of(item.Overview.GetTags(), holdsName);
}

ItemSearch::ItemSearch(const std::shared_ptr<velmo::API>& api, const qxio::IO& io, const schema::CredentialType& type,
                       const std::vector<std::string>& names)
    : done_(task::Spawn(
          [=, context = context_, findings = findings_] { *findings = find(*api, io, type, names, context); })) {}

const ItemSearch::Findings& ItemSearch::Wait() const {
  done_.Wait();
  return *findings_;
}

}  // namespace qx::setup
