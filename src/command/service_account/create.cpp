#include "base/text/strings.h"
#include "command/names.h"
#include "command/service_account/service_account.h"
#include "core/errors/errors.h"
#include "core/service_account/token.h"
#include "records/credentials/token.h"
#include "secrets/search/vault.h"
#include "terminal/flag/duration.h"
#include "terminal/flag/vault.h"
#include "terminal/qxio/printer.h"
#include "terminal/usage/usage.h"
#include "velmo/api/service_accounts.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Create a service account: a user for scripts and machines, which signs in with
a token instead of a password and Secret Key.

Give it access to a vault with:

  --vault <vault-name>:<permission>,<permission>

and repeat the flag for each vault. The permissions are:

  read_items
  write_items (requires read_items)
  share_items (requires read_items)

A vault named without permissions gets read_items. A service account can't be
granted access to your Personal or Private vault.

Use '--expires-in' to limit how long the service account can be used.

The token is shown only once. Save it right away, and treat it like a password.)";

constexpr char kExample[] = R"(Create a service account that reads one vault and writes to another:

	qx service-account create ci --vault Dev:read_items --vault Test:read_items,write_items

Create a service account that expires after a day:

	qx service-account create migration --vault Dev --expires-in 24h

Create a service account that can create vaults of its own:

	qx service-account create onboarding --can-create-vaults)";

constexpr std::string_view kFailure = "failed to create service account";

Result<api::VaultACLPair> parseVaultAccess(velmo::API& api, std::string_view value) {
  const std::vector<std::string> parts = text::Split(value, ":");
  if (parts.size() > 2) {
    return Fail("invalid '--vault' flag syntax provided '{}': too many ':' characters provided", value);
  }
  local::DecryptedVault vault = QX_TRY(search::VaultFromQuery(api, parts[0]));

  flag::VaultPermissions permissions;
  QX_TRY(permissions.Set(parts.size() == 2 ? parts[1] : model::permission::kReadItems));
  const model::NewACL access = QX_TRY(
      model::CalculateNewServiceAccountVaultACL("", vault.UUID, {}, model::ACLChange::kGrant, permissions.Value()));
  return api::VaultACLPair{std::move(vault), access.ACL};
}

Status checkGrantable(const model::VaultInfo& vault) {
  if (vault.Type == model::vault_type::kPersonal) {
    return Fail("Granting a service account access to a Private/Personal vault is not supported.");
  }
  if (vault.Type == model::vault_type::kEveryone) {
    return Fail("Granting a service account access to the Team/Shared vault is not supported.");
  }
  return {};
}

class serviceAccountCreateCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "create", .Short = "Create a service account", .Long = kHelp, .Example = kExample};
    cmd.Flags.AddArray(
        "vault", vaults_,
        "Give access to this vault with a set of permissions. Has syntax <vault-name>:<permission>[,<permission>]",
        {.Names = names::kVault});
    cmd.Flags.Add("raw", raw_, "Only return the service account token.");
    cmd.Flags.Add(
        "expires-in", expiresIn_,
        "Set how long the service account is valid for in (s)econds, (m)inutes, (h)ours, (d)ays, or (w)eeks.");
    cmd.Flags.Add("can-create-vaults", canCreateVaults_, "Allow the service account to create new vaults.");
    Bind(Arg(name_, {.Name = "serviceAccountName"}));
  }

  Status Validate() override {
    if (vaults_.empty() && !canCreateVaults_) {
      return usage::Errorf(
          "please specify a vault with '--vault' flag or enable vault creation with '--can-create-vaults' to obtain a "
          "functional service account");
    }
    if (expiresIn_.Value() > 2160h) {
      return usage::Errorf("'--expires-in' duration must be set to less than 2160 hours (90 days)");
    }
    if (expiresIn_.IsNegative()) return usage::Errorf("'--expires-in' duration cannot be negative");
    return {};
  }

  Status Run() override {
    if (service_account::IsServiceAccountTokenSet()) {
      return errors::Wrap(Fail("authenticated as a service account. Please unset 'QX_SERVICE_ACCOUNT_TOKEN' "
                               "environment variable and sign in as a user who can create service accounts."),
                          kFailure);
    }
    const auto api = QX_TRY(deps_.InitSession());

    api::CreateServiceAccountOptionalParams params = {.ExpiresIn = expiresIn_.Value(),
                                                      .CanCreateVaults = canCreateVaults_,
                                                      .ServiceAccountsForAllFeatureFlagEnabled = true};
    for (const std::string& value : vaults_) params.VaultACLPairs.push_back(QX_TRY(parseVaultAccess(*api, value)));
    for (const api::VaultACLPair& pair : params.VaultACLPairs) QX_TRY(checkGrantable(pair.Vault));

    const auto created = api->ServiceAccounts().Create(name_, model::service_account_type::kUserManaged, params);
    if (!created) return errors::Wrap(created.error(), kFailure);
    const auto token = credentials::SerializeServiceAccountAuthToken(created->Credentials);
    if (!token) return errors::Wrap(token.error(), "failed to SerializeServiceAccountAuthToken");
    return print(created->Credentials.UserUUID, *token);
  }

 private:
  Status print(const std::string& uuid, const std::string& token) const {
    if (raw_) return deps_.IO().Stdout().Print("{}\n", token);
    if (deps_.Flags.Format == qxio::kFormatJSON) {
      return deps_.Printer().Print(std::map<std::string, std::string>{{"token", token}, {"uuid", uuid}});
    }
    return deps_.IO().Stdout().Print(
        "Service account created successfully!\nService account UUID: {0}\nService account token: \n{1}\n\n"
        "To start using this service account, run the following command:\n\nexport QX_SERVICE_ACCOUNT_TOKEN={1}\n",
        uuid, token);
  }

  std::string name_;
  std::vector<std::string> vaults_;
  flag::Duration expiresIn_;
  bool raw_ = false;
  bool canCreateVaults_ = false;
};

}  // namespace

void RegisterServiceAccountCreate(cli::Command& parent, Dependencies& deps) {
  Add<serviceAccountCreateCommand>(parent, deps);
}

}  // namespace qx::command
