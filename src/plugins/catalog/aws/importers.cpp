#include "plugins/catalog/aws/importers.h"

#include "base/json/record.h"
#include "base/list/list.h"
#include "base/os/env.h"
#include "base/os/file.h"
#include "base/text/strings.h"
#include "platform/keyring/keyring.h"
#include "plugins/catalog/aws/credentials.h"
#include "plugins/catalog/aws/profile.h"
#include "plugins/catalog/names.h"
#include "plugins/sdk/importer/file.h"
#include "plugins/sdk/importer/importer.h"
#include "plugins/sdk/importer/source.h"

namespace qx::aws {
namespace {

namespace field = catalog::field;
using document::Node;

// The sections of an INI file hold only texts, so this cannot fail.
std::string valueOf(const Node& section, std::string_view key) { return section.Text(key).value_or(""); }

Result<Node> readConfigForImport(const sdk::ImportInput& in) {
  const std::string named = os::Getenv("AWS_CONFIG_FILE");
  std::string file = in.FromHomeDir(".aws/config");
  if (!named.empty()) file = named.starts_with('~') ? in.FromHomeDir(named.substr(1)) : in.FromRootDir(named);

  const Result<std::string> contents = os::ReadFile(file);
  if (!contents && !os::IsNotExist(contents.error())) return contents.error();
  // Nested, or the region of a service's own settings would pass for the profile's.
  return document::ParseINI(contents.value_or(""), {.NestedValues = true});
}

std::string regionOf(const Node& config, const std::string& profile) {
  for (const Node& section : config.Children()) {
    const bool bare = profile == kDefaultProfile && section.Key() == kDefaultProfile;
    if (bare || section.Key() == std::string(kProfilePrefix) + profile) return valueOf(section, "region");
  }
  return {};
}

Status parseCredentials(const importer::FileContents& contents, const sdk::ImportInput& in,
                        sdk::ImportAttempt& attempt) {
  const Node file = QX_TRY(contents.ToINI());
  const Result<Node> config = readConfigForImport(in);
  if (!config) attempt.AddError(config.error());

  for (const Node& section : file.Children()) {
    const std::string keyID = valueOf(section, "aws_access_key_id");
    const std::string secret = valueOf(section, "aws_secret_access_key");
    if (keyID.empty() || secret.empty()) continue;

    sdk::FieldValues fields = {{field::kAccessKeyID, keyID}, {field::kSecretAccessKey, secret}};
    const std::string region = config ? regionOf(*config, section.Key()) : "";
    if (!region.empty()) fields[field::kDefaultRegion] = region;
    attempt.AddCandidate({.Fields = std::move(fields), .NameHint = importer::SanitizeNameHint(section.Key())});
  }
  return {};
}

struct ProfileInfo {
  std::string Name;
  std::string MFASerial;
  std::string Region;
};

Result<std::vector<ProfileInfo>> getProfilesInfo() {
  const Node config = QX_TRY(ReadConfigFile(QX_TRY(ConfigFilePath())));
  const std::string defaultRegion = valueOf(config, "default/region");
  std::vector<ProfileInfo> profiles;
  for (const Node& section : config.Children()) {
    profiles.push_back({.Name = std::string(text::TrimPrefix(section.Key(), kProfilePrefix)),
                        .MFASerial = valueOf(section, "mfa_serial"),
                        .Region = section.Find("region") != nullptr ? valueOf(section, "region") : defaultRegion});
  }
  return profiles;
}

std::string describe(keyring::Backend backend) {
  using enum keyring::Backend;
  switch (backend) {
    case kSecretService: return "Secret Service: GNOME Keyring, KWallet";
    case kKWallet: return "KWallet";
    case kKeyCtl: return "KeyCtl";
    case kPass: return "Pass";
    case kFile: return "Encrypted file";
  }
  return {};
}

Status importProfile(keyring::Keyring& store, const ProfileInfo& profile, sdk::ImportAttempt& attempt) {
  const std::vector<std::string> keys = QX_TRY(store.Keys());
  if (!list::Contains(keys, profile.Name)) return {};

  const std::string stored = QX_TRY(store.Get(profile.Name));
  const auto pair = QX_TRY(json::Decode<Credentials>(stored), "Invalid data in keyring");
  if (pair.AccessKeyID.empty() || pair.SecretAccessKey.empty()) return {};
  attempt.AddCandidate({.Fields = {{field::kAccessKeyID, pair.AccessKeyID},
                                   {field::kSecretAccessKey, pair.SecretAccessKey},
                                   {field::kMFASerial, profile.MFASerial},
                                   {field::kDefaultRegion, profile.Region}},
                        .NameHint = importer::SanitizeNameHint(profile.Name)});
  return {};
}

Status importBackend(keyring::Backend backend, sdk::ImportAttempt& attempt) {
  const keyring::Config settings = {.ServiceName = "aws-vault",
                                    .SecretServiceCollection = "awsvault",
                                    .KWalletAppID = "aws-vault",
                                    .KWalletFolder = "aws-vault",
                                    .FileDir = "~/.awsvault/keys/"};
  const auto store = QX_TRY(keyring::Open(backend, settings));
  for (const ProfileInfo& profile : QX_TRY(getProfilesInfo())) {
    if (const Status status = importProfile(*store, profile, attempt); !status) attempt.AddError(status.error());
  }
  return {};
}

}  // namespace

sdk::Importer TryCredentialsFile() {
  const std::string named = os::Getenv("AWS_SHARED_CREDENTIALS_FILE");
  return importer::TryFile(named.empty() ? "~/.aws/credentials" : named, parseCredentials);
}

sdk::Importer TryAWSVaultBackends() {
  return [](const sdk::ImportInput&, sdk::ImportOutput& out) {
    for (const keyring::Backend backend : keyring::AvailableBackends()) {
      sdk::ImportAttempt& attempt = out.NewAttempt(importer::SourceOther(describe(backend), ""));
      if (const Status status = importBackend(backend, attempt); !status) return attempt.AddError(status.error());
    }
  };
}

}  // namespace qx::aws
