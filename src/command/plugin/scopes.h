#pragma once

#include <span>

#include "command/plugin/shared.h"
#include "terminal/output/human.h"

// What is configured for a command, as `plugin inspect` and `plugin clear` show it.
namespace qx::command {

// By name where the account has the item, else by ID.
struct DefaultCredentialDetails {
  std::string CredentialType;
  std::string Item;
  std::string Vault;

  output::Human HumanReadable(output::TimeFormatter) const;

  static void Describe(auto& self, auto& field) {
    if (self.Item.empty()) return;
    field("credential_type", self.CredentialType);
    field("item", self.Item);
    field("vault", self.Vault);
  }
};

// One profile.
struct DetailsPerScope {
  profiles::ConfigurationLayerIndex Index;
  std::string Directory;  // of a directory's profile
  std::vector<DefaultCredentialDetails> Credentials;
  std::string AccountID;
  bool IsForCurrentAccount = false;

  std::string Description() const;
};

// What to make of an entry whose plugin, credential type or item is gone.
enum class Unresolved {
  kFail,          // the registry's or the lookup's error
  kShowAsStored,  // by the names and IDs in the profile, so that the profile can still be cleared
};

// In order of precedence, without the profiles that cannot be read. It signs in even when there is none.
Result<std::vector<DetailsPerScope>> GetConfiguredCredentialsFromAllLayers(Dependencies& deps,
                                                                           const profiles::Location& location,
                                                                           const registry::Registry& plugins,
                                                                           Unresolved unresolved);

// Each scope's header line, which may carry colour, and its table, whatever --format says.
Status PrintScopes(const Dependencies& deps, std::span<const DetailsPerScope> scopes,
                   const std::function<std::string(const DetailsPerScope&)>& header);

}  // namespace qx::command
