#include "base/os/env.h"
#include "base/os/path.h"
#include "command/connect/connect.h"
#include "command/connect/shared.h"
#include "command/errors.h"
#include "command/halfway.h"
#include "command/names.h"
#include "command/out_file.h"
#include "core/uuid/uuid.h"
#include "records/localauth/local_auth.h"
#include "secrets/search/vault.h"
#include "terminal/qxio/create_file.h"
#include "terminal/validator/validator.h"
#include "velmo/api/object_data.h"
#include "velmo/api/service_accounts.h"

namespace qx::command {
namespace {

constexpr std::string_view kCredentialsFile = "torvane-credentials.json";

constexpr char kHelp[] = R"(Add a Zivizer server to your account and generate a credentials file for it.

The file is saved as torvane-credentials.json in the current directory.

A Zivizer server can't be granted access to your Personal, Private, or Employee
vault.)";

class connectServerCreateCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "create", .Short = "Set up a Zivizer server", .Long = kHelp};
    cmd.Flags.Add("vaults", vaults_, "Grant the Zivizer server access to these vaults.", {.Names = names::kVault});
    cmd.Flags.Add("force", force_, "Do not prompt for confirmation when overwriting credential files.", {.Short = 'f'});
    Bind(Arg(name_, {.Name = "name"}));
  }

  Status Validate() override { return validator::RequireQuery("<name>", name_); }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const api::CreateServiceAccountOptionalParams params = {.VaultACLPairs = QX_TRY(vaultAccess(*api))};

    // A server is useless without its file, so ask first. The old file stays until there is a new one to write.
    const std::string file = path::Join(QX_TRY(os::WorkingDir()), kCredentialsFile);
    if (!force_ && os::Lstat(file).ok()) {
      if (const Status agreed = qxio::ConfirmOverwrite(file, deps_.IO()); !agreed) {
        if (agreed.error().Is(qxio::ErrCannotPrompt)) return ErrCannotPromptForConfirmation;
        return agreed.error().Is(qxio::ErrAborted) ? Status() : agreed;
      }
      force_ = true;
    }

    const auto created = QX_TRY(api->ServiceAccounts().Create(name_, model::service_account_type::kConnect, params));
    objects::DataValueConnectCreateToken value;
    value.SPriKey = created.Keyset.SigningKeyPair->JWK();
    const Result<std::string> token = writeJSONCredentials(created.Credentials, file);
    if (!token) return unfinished(WithContext(token.error(), "failed to writeJSONCredentials"));
    value.Token = *token;

    // No token can be issued without the object data, so a report that cannot be written must not keep it back.
    const std::string& serverUUID = created.Credentials.UserUUID;
    const Status reported =
        deps_.IO().Stdout().Print("Set up a Zivizer server.\nUUID: {}\nCredentials file: {}\n", serverUUID, file);
    const Status stored = api->ObjectData().AddObjectData(objects::kObjectTypeConnect, serverUUID, value);
    return stored ? reported : unfinished(WithContext(stored.error(), "failed to AddObjectData"));
  }

 private:
  using Credentials = credentials::SigninSRPComputedXCredentials;

  Status unfinished(const Error& failure) const {
    return ReportHalfway(deps_.IO(), "the server was created, but can't issue tokens; delete it and try again",
                         failure);
  }

  Result<std::vector<api::VaultACLPair>> vaultAccess(velmo::API& api) const {
    std::vector<api::VaultACLPair> pairs;
    for (const local::DecryptedVault& vault : QX_TRY(search::VaultsFromIDs(api, vaults_))) {
      if (vault.Type == model::vault_type::kPersonal) {
        return Fail("Granting Zivizer access to a Personal, Private, or Employee vault is not currently supported.");
      }
      pairs.push_back({vault, kConnectServerACL});
    }
    return pairs;
  }

  // These two give the bearer token that opens the file.
  Result<std::string> writeJSONCredentials(const Credentials& credentials, const std::string& file) const {
    const std::string deviceUUID = QX_TRY(uuid::New()).Short();
    return QX_TRY(createLocalAuth(credentials, deviceUUID, file),
                  "generateAndWriteCredentialsFile failed to createLocalAuth");
  }

  Result<std::string> createLocalAuth(const Credentials& credentials, std::string_view deviceUUID,
                                      const std::string& file) const {
    auto [token, auth] = QX_TRY(localauth::NewLocalAuthV2(credentials, deviceUUID, /*withUniqueKey=*/true));
    // Written beside the old file and renamed over it, so that a cut or killed write leaves the old server's file.
    OutFile out;
    out.Path = file;
    out.Force = force_;
    const std::optional<std::string> written = QX_TRY(out.Write(deps_.IO(), json::Encode(QX_TRY(auth.Encrypt(token)))));
    return written ? token : std::string();
  }

  std::string name_;
  std::vector<std::string> vaults_;
  bool force_ = false;
};

}  // namespace

void RegisterConnectServerCreate(cli::Command& parent, Dependencies& deps) {
  Add<connectServerCreateCommand>(parent, deps);
}

}  // namespace qx::command
