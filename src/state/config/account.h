#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/json/record.h"

namespace qx::config {

// An account that has been signed in to on this machine.
struct AccountInformation {
  std::string Shorthand;
  std::string AccountUUID;
  std::string URL;
  std::string Email;
  std::string SecretKey;
  std::string UserUUID;
  std::string DSecret;
  std::string ProvisioningTokenRef;
  std::string ProvisioningURL;

  // Without a shorthand, the first label of the sign-in address.
  std::string GetShorthand() const;
  std::string String() const;  // "address (e-mail)"
  bool operator==(const AccountInformation&) const = default;

  static void Describe(auto& self, auto& field) {
    field("shorthand", self.Shorthand);
    field("accountUUID", self.AccountUUID, json::kOmitEmpty);
    field("url", self.URL);
    field("email", self.Email);
    field("accountKey", self.SecretKey);
    field("userUUID", self.UserUUID);
    field("dsecret", self.DSecret, json::kOmitEmpty);
    field("provisioningTokenRef", self.ProvisioningTokenRef, json::kOmitEmpty);
    field("provisioningURL", self.ProvisioningURL, json::kOmitEmpty);
  }
};

// A numbered, indented table; empty without accounts.
std::string AccountListText(std::span<const AccountInformation> accounts);

// Ignores letter case, outer white space, "https://" and a final "/". An empty filter matches nothing.
bool SignInAddressMatchesFilter(std::string_view address, std::string_view filter, bool matchFirstLabel);

// Ignores only outer white space. An empty filter matches nothing.
bool UUIDMatchesFilter(std::string_view uuid, std::string_view filter);

}  // namespace qx::config
