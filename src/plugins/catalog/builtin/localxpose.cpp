/*
 * Describes the LocalXpose CLI, whose access token is provisioned as an environment variable but
 * can be imported from three places: that variable, the operating system's keyring, or the CLI's
 * token file. For the keyring, tryOSKeyring opens a backend and readToken fetches the entry and
 * undoes its encoding.
 */
#include "base/encoding/encoding.h"
#include "platform/keyring/keyring.h"
#include "plugins/catalog/declare.h"
#include "plugins/sdk/importer/source.h"

namespace qx::catalog {
namespace {

// The go-keyring library puts these markers before values it has encoded, so they tell how to read
// the rest.
constexpr std::string_view kBase64Marker = "go-keyring-base64:";
constexpr std::string_view kHexMarker = "go-keyring-encoded:";

Result<std::string> readToken(keyring::Keyring& store) {
  const std::string stored = QX_TRY(store.Get("token"));
  // The marker is cut off before decoding: "go-keyring-base64:YWJj" gives "abc", and so does
  // "go-keyring-encoded:616263". A value with neither marker is returned as stored.
  if (stored.starts_with(kBase64Marker)) return base64::Decode(stored.substr(kBase64Marker.size()));
  if (stored.starts_with(kHexMarker)) return hex::Decode(stored.substr(kHexMarker.size()));
  return stored;
}

void tryOSKeyring(const sdk::ImportInput&, sdk::ImportOutput& out) {
  for (const keyring::Backend backend : keyring::AvailableBackends()) {
    // A separate attempt per backend keeps its candidate or error under that backend's name.
    sdk::ImportAttempt& attempt = out.NewAttempt(SourceOther(std::string(keyring::BackendName(backend)), ""));
    const auto store = keyring::Open(backend, {.ServiceName = "https://loclx.io"});
    if (!store) return attempt.AddError(store.error());

    if (const auto token = readToken(**store)) {
      attempt.AddCandidate({.Fields = {{field::kAccessToken, *token}}});
    } else {
      // A missing or undecodable token is recorded on this attempt, and the loop moves on to the
      // next backend.
      attempt.AddError(token.error());
    }
  }
}

}  // namespace

schema::Plugin LocalXpose() {
  const sdk::EnvTable env = {{"LX_ACCESS_TOKEN", field::kAccessToken}};
  // The account commands are listed twice because the CLI accepts "a" as a short form of
  // "account"; exempting one spelling would leave the other asking for a token.
  return {
      .Name = "localxpose",
      .Platform = {"LocalXpose", "https://localxpose.io"},
      .Credentials = {{
          .Name = credential::kAccessToken,
          .Fields = {Secret(field::kAccessToken, "Token used to authenticate to LocalXpose.")},
          .DocsURL = "https://localxpose.io/docs",
          .ManagementURL = "https://localxpose.io/dashboard/access",
          .Importer =
              TryAll({TryEnvVarPair(env), tryOSKeyring, TryTokenFile("~/.localxpose/.access", field::kAccessToken)}),
          .DefaultProvisioner = EnvVars(env),
      }},
      .Executables = {{
          .Runs = {"loclx"},
          .Name = "LocalXpose CLI",
          .Uses = Uses(credential::kAccessToken),
          .DocsURL = "https://localxpose.io/docs/cli",
          .NeedsAuth = IfAll({
              NotForHelpOrVersion(),
              NotForCommand({"account", "login"}),
              NotForCommand({"a", "login"}),
              NotForCommand({"account", "logout"}),
              NotForCommand({"a", "logout"}),
              NotForCommand({"service", "restart"}),
              NotForCommand({"service", "start"}),
              NotForCommand({"service", "status"}),
              NotForCommand({"service", "stop"}),
              NotForCommand({"service", "uninstall"}),
              NotForAnyCommand({"setting", "update"}),
              NotWithoutArgs(),
          }),
      }},
  };
}

}  // namespace qx::catalog
