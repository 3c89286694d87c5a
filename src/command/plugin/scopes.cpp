#include "command/plugin/scopes.h"

#include <algorithm>

#include "base/log/log.h"
#include "base/text/quote.h"
#include "core/errors/errors.h"
#include "plugins/setup/selection.h"
#include "secrets/search/item.h"
#include "terminal/output/write.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/items.h"
#include "velmo/api/vaults.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

using enum profiles::ConfigurationLayerIndex;
using Entry = profiles::ProfileCredentialDetails;

// Tells an item that the account no longer has from one that cannot be fetched just now.
bool isGone(velmo::API& api, const Entry& entry) {
  const auto item = api.Items().GetByUUID(entry.VaultID, entry.ItemID);
  return item ? item->Trashed == model::item_state::kDeleted : api::IsOutOfReach(item.error());
}

Result<DefaultCredentialDetails> describe(const Entry& entry, const registry::Registry& plugins, velmo::API* api,
                                          Unresolved unresolved) {
  const bool showAsStored = unresolved == Unresolved::kShowAsStored;
  const auto credential = plugins.GetCredentialTypeAndParentPlugin(entry.ParentPlugin, entry.Type);
  if (!credential && !showAsStored) return credential.error();
  const std::string type = credential ? credential->String() : entry.ParentPlugin + " " + entry.Type;
  const DefaultCredentialDetails byID{type, entry.ItemID, entry.VaultID};
  if (api == nullptr) return byID;

  const auto item = search::ItemFromQuery(*api, entry.ItemID, entry.VaultID);
  if (!item && !(showAsStored && isGone(*api, entry))) return item.error();
  if (!item || item->Overview.Title.empty() || item->VaultName.empty()) return byID;
  return DefaultCredentialDetails{type, item->Overview.Title, item->VaultName};
}

std::vector<DetailsPerScope> possibleScopes(const profiles::Location& location) {
  std::vector<DetailsPerScope> scopes = {{kTerminalSession}};
  for (std::string& directory : profiles::SearchUpstreamDirectoriesForConfigFiles(location).value_or({})) {
    scopes.push_back({kDirectory, std::move(directory)});
  }
  scopes.push_back({kGlobal});
  return scopes;
}

}  // namespace

output::Human DefaultCredentialDetails::HumanReadable(output::TimeFormatter) const {
  return output::Human::Row({{"Credential Type", CredentialType}, {"Item", Item}, {"Vault", Vault}});
}

std::string DetailsPerScope::Description() const {
  std::string text = Index == kTerminalSession ? "Configured for the current terminal session"
                     : Index == kDirectory     ? "Configured for directory " + Quote(Directory)
                                               : "Configured as global default";
  return IsForCurrentAccount ? text : text + ", for account " + Quote(AccountID);
}

Result<std::vector<DetailsPerScope>> GetConfiguredCredentialsFromAllLayers(Dependencies& deps,
                                                                           const profiles::Location& location,
                                                                           const registry::Registry& plugins,
                                                                           Unresolved unresolved) {
  const auto api = QX_TRY(deps.InitSession());
  const std::string accountID = QX_TRY(setup::GetAccountID(*api));

  std::vector<DetailsPerScope> scopes;
  for (DetailsPerScope& scope : possibleScopes(location)) {
    const auto profile = scope.Index == kDirectory
                             ? profiles::GetDirectoryProfile(scope.Directory, location.Name, plugins)
                             : profiles::OpenLayer(scope.Index, location)->GetProfile(plugins);
    if (!profile) {
      log::Error(profile.error().Message());
      continue;
    }
    scope.AccountID = profile->AccountID;
    scope.IsForCurrentAccount = scope.AccountID == accountID;
    for (const Entry& entry : profile->CredentialsDetails) {
      velmo::API* lookup = scope.IsForCurrentAccount ? api.get() : nullptr;
      scope.Credentials.push_back(QX_TRY(describe(entry, plugins, lookup, unresolved)));
    }
    scopes.push_back(std::move(scope));
  }
  return scopes;
}

Status PrintScopes(const Dependencies& deps, std::span<const DetailsPerScope> scopes,
                   const std::function<std::string(const DetailsPerScope&)>& header) {
  const std::vector<DefaultCredentialDetails> blank = {{" "}};
  qxio::SafeWriter out = deps.IO().Stdout();
  for (const DetailsPerScope& scope : scopes) {
    QX_TRY(out.UnsafeRaw().Write(header(scope)));
    QX_TRY(deps.Printer(qxio::kFormatHuman).PrintList(scope.Credentials.empty() ? blank : scope.Credentials));
    QX_TRY(out.Write("\n"));
  }
  if (std::ranges::all_of(scopes, &DetailsPerScope::IsForCurrentAccount)) return {};
  return out.Print("To see the name of a credential from a different account, sign in to your other account:\n{}",
                   output::IndentN("qx signin --account <account>\n", 2));
}

}  // namespace qx::command
