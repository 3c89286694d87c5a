/*
 * Finds the account in use and, if it has a provisioning token, makes a SCIM client from its
 * settings. The filter leads to the matching accounts, a single match with a token leads to
 * resolved settings, and those lead to the client. The optional form reports a missing token as
 * nothing, and the strict form turns that into an error.
 */
#include "command/provisioning/bridge.h"

#include "command/http_clients.h"
#include "secrets/client/client.h"
#include "secrets/refsyntax/reference.h"
#include "state/config/config.h"

namespace qx::command {
namespace {

constexpr time::Duration kRequestTimeout = 30s;

// A value without the scheme is returned as it stands, so a plain URL needs no secrets client. The
// label is used only in the error text.
Result<std::string> resolve(Dependencies& deps, const std::string& value, std::string_view label) {
  if (!value.starts_with(refsyntax::kScheme)) return value;
  return QX_TRY(refsyntax::GetSecret(*deps.NewClient(), value), "failed to resolve {}", label);
}

Result<scim::Client> connect(Dependencies& deps, const config::AccountInformation& account) {
  if (account.ProvisioningURL.empty()) {
    return Fail("provisioning token is configured but no SCIM URL found; run 'qx provisioning configure' to set both");
  }
  // This check is needed because resolve would let a plain-text token through unchanged.
  if (!account.ProvisioningTokenRef.starts_with(refsyntax::kScheme)) {
    return Fail("provisioning token must be a qx:// secret reference; run 'qx provisioning configure' to set it up");
  }
  std::string token = QX_TRY(resolve(deps, account.ProvisioningTokenRef, "provisioning bearer token"));
  const std::string url = QX_TRY(resolve(deps, account.ProvisioningURL, "SCIM URL"));
  return scim::Client(url, std::move(token), ConcurrencySafeHTTPClient(1, kRequestTimeout));
}

}  // namespace

Result<FilteredAccounts> CurrentAccounts(const Dependencies& deps) {
  const auto config = QX_TRY(config::Get(), "failed to get config");
  const std::string filter = deps.Flags.Account.empty() ? config->LastSignedInAccountName() : deps.Flags.Account;
  return FilteredAccounts{filter, config->ListAccounts(filter)};
}

Result<std::optional<scim::Client>> OptionalSCIMBridge(Dependencies& deps) {
  const auto accounts = QX_TRY(CurrentAccounts(deps)).Matches;
  // No match and several matches both count as having no bridge. The size is tested first, so
  // front() is not called on an empty vector.
  if (accounts.size() != 1 || accounts.front().ProvisioningTokenRef.empty()) return std::nullopt;
  return QX_TRY(connect(deps, accounts.front()));
}

Result<scim::Client> SCIMBridge(Dependencies& deps) {
  auto bridge = QX_TRY(OptionalSCIMBridge(deps));
  if (!bridge) {
    return Fail(
        "user is in an automated provisioning state but no provisioning token is configured; run 'qx provisioning "
        "configure' first");
  }
  return std::move(*bridge);
}

}  // namespace qx::command
