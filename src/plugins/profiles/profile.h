#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"

namespace qx::registry {
class Registry;
}

// A profile says which account and items supply the credentials of one wrapped command, and is named by that command.
// It holds identifiers only.
namespace qx::profiles {

struct ProfileCredentialDetails {
  std::string ParentPlugin;  // that defines the credential type
  std::string Type;
  std::string UsageID;
  std::string VaultID;
  std::string ItemID;

  static void Describe(auto& self, auto& field) {
    field("plugin", self.ParentPlugin, json::kOmitEmpty);
    field("credential_type", self.Type, json::kOmitEmpty);
    field("usage_id", self.UsageID, json::kOmitEmpty);
    field("vault_id", self.VaultID);
    field("item_id", self.ItemID);
  }
};

struct Profile {
  std::string AccountID;
  std::vector<std::string> EntrypointCmd;
  std::vector<ProfileCredentialDetails> CredentialsDetails;

  // The form in which every layer stores it.
  std::string Encode() const;

  static void Describe(auto& self, auto& field) {
    field("account_id", self.AccountID);
    field("entrypoint", self.EntrypointCmd, json::kOmitEmpty);
    field("credentials", self.CredentialsDetails, json::kNullIfEmpty);
  }
};

// An element of the used-items history, and all that the oldest profiles hold.
struct ItemDetails {
  std::string AccountID;
  std::string VaultID;
  std::string ItemID;

  bool operator==(const ItemDetails&) const = default;
  Profile ToProfile() const;

  static void Describe(auto& self, auto& field) {
    field("account_id", self.AccountID);
    field("vault_id", self.VaultID);
    field("item_id", self.ItemID);
  }
};

// Checks the shape of the identifiers, and takes the old form with a single "credential" too.
Result<Profile> NewProfileFromRawJSON(std::string_view text);

// The one entry of an old profile names neither type nor usage: those of the executable's first usage are filled in.
Result<Profile> EnsureAllFieldsArePopulated(Profile profile, std::string_view name, const registry::Registry& plugins);

// "<name>.json" in the directory. A name cannot lead out of it.
Result<std::string> FileIn(std::string_view directory, std::string_view name);

}  // namespace qx::profiles
