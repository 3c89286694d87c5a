#include "plugins/catalog/aws/provisioner.h"

#include <algorithm>
#include <span>

#include "base/os/env.h"
#include "base/text/strings.h"
#include "core/settings/settings.h"
#include "plugins/catalog/aws/sts.h"
#include "plugins/catalog/names.h"
#include "plugins/sdk/provision/provision.h"
#include "plugins/sdk/provisioning.h"

namespace qx::aws {
namespace {

namespace field = catalog::field;

constexpr std::string_view kVariables = "AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY, AWS_SESSION_TOKEN";

// An item field that is empty counts as absent.
Status mergeSetting(std::string& local, const std::string& fromItem, std::string_view what) {
  if (local.empty()) local = fromItem;
  if (fromItem.empty() || local == fromItem) return {};
  return Fail(
      "your local AWS configuration (config file or environment variable) has a different {} than the one specified in "
      "Torvane",
      what);
}

Status mergeItem(const sdk::ProvisionInput& in, Profile& profile) {
  if (!profile.MFAProcess.empty()) {
    return Fail("only Torvane-backed OTP authentication is supported by the MFA worklfow of the AWS shell plugin");
  }
  QX_TRY(mergeSetting(profile.MFASerial, in.Field(field::kMFASerial), "MFA serial"));
  if (!profile.MFASerial.empty() && in.Field(field::kOneTimePassword).empty()) {
    return Fail(
        "MFA failed: MFA serial {} was detected on the associated item or in the config file for the selected profile, "
        "but no 'One-Time Password' field was found.\nLearn how to add an OTP field to your item:\n"
        "{}/cli/plugins/aws/#mfa",
        Quote(profile.MFASerial), settings::kDocumentationURL);
  }
  return mergeSetting(profile.Region, in.Field(field::kDefaultRegion), "default region");
}

Status checkSupported(const Profile& profile) {
  const auto unsupported = [](std::string_view feature, std::string_view issue) {
    return Fail(
        "{} is not yet supported by the AWS Shell Plugin. If you would like for this feature to be supported, upvote "
        "or take on its issue: {}/plugins/issues/{}",
        feature, settings::kDocumentationURL, issue);
  };
  if (profile.UsesSSO) return unsupported("SSO Authentication", "aws-sso");
  if (profile.UsesWebIdentity) return unsupported("Web Identity Authentication", "aws-web-identity");
  if (profile.UsesCredentialProcess) return unsupported("Credential Process Authentication", "aws-credential-process");
  return {};
}

// One request to STS, which is signed with what the link before it gave.
struct Link {
  std::string CacheKey;
  std::function<Result<Credentials>(const Credentials& signer)> Request;
};

// From the item's key pair outwards: the MFA session of the profile nearest to the root, then each role.
std::vector<Link> linksOf(const std::vector<Profile>& chain, const sdk::ProvisionInput& in) {
  const std::string keyID = in.Field(field::kAccessKeyID);
  std::vector<Link> links;
  const auto mfa = std::find_if(chain.rbegin(), chain.rend(), [](const Profile& p) { return !p.MFASerial.empty(); });
  if (mfa != chain.rend()) {
    links.push_back({"sts-mfa|" + keyID, [mfa, &in](const Credentials& signer) {
                       return GetSessionToken(signer, *mfa, in.Field(field::kOneTimePassword));
                     }});
  }
  for (auto profile = chain.rbegin(); profile != chain.rend(); ++profile) {
    if (profile->RoleARN.empty()) continue;
    links.push_back({fmt::format("sts-assume-role|{}|{}", keyID, profile->RoleARN),
                     [profile](const Credentials& signer) { return AssumeRole(signer, *profile); }});
  }
  return links;
}

Result<Credentials> keyPair(const sdk::ProvisionInput& in) {
  Credentials pair = {.AccessKeyID = in.Field(field::kAccessKeyID),
                      .SecretAccessKey = in.Field(field::kSecretAccessKey)};
  if (!pair.AccessKeyID.empty() && !pair.SecretAccessKey.empty()) return pair;
  return Fail(
      "no long lived access key pair found. Please add your Access Key Id and Secret Access Key to your Torvane item's "
      "fields");
}

// What the last link gives. A link that is cached spares all those before it.
Result<Credentials> retrieve(std::span<const Link> links, const sdk::ProvisionInput& in, sdk::CacheOperations& cache) {
  if (links.empty()) return keyPair(in);
  const Link& last = links.back();
  if (in.Cache.Has(last.CacheKey)) {
    if (auto cached = in.Cache.Get<Credentials>(last.CacheKey)) return *std::move(cached);
    return Fail("did not find cached credentials");
  }
  const Credentials signer = QX_TRY(retrieve(links.first(links.size() - 1), in, cache));
  Credentials issued = QX_TRY(last.Request(signer));
  cache.Put(last.CacheKey, issued, issued.Expires);
  return issued;
}

Status provisionProfile(std::string name, const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) {
  if (name.empty()) name = os::Getenv("AWS_PROFILE");
  if (name.empty()) name = kDefaultProfile;
  std::vector<Profile> chain = QX_TRY(LoadProfileChain(name));
  for (Profile& profile : chain) {
    QX_TRY(mergeItem(in, profile));
    QX_TRY(checkSupported(profile));
  }

  const Credentials credentials = QX_TRY(retrieve(linksOf(chain, in), in, out.Cache));
  out.AddEnvVar("AWS_ACCESS_KEY_ID", credentials.AccessKeyID);
  out.AddEnvVar("AWS_SECRET_ACCESS_KEY", credentials.SecretAccessKey);
  if (!credentials.SessionToken.empty()) out.AddEnvVar("AWS_SESSION_TOKEN", credentials.SessionToken);
  if (!chain.front().Region.empty()) out.AddEnvVar("AWS_DEFAULT_REGION", chain.front().Region);
  return {};
}

// Removes every such option before "--", and gives the value of the last.
Result<std::string> stripProfileFlag(std::vector<std::string>& words) {
  std::string profile;
  std::vector<std::string> kept;
  auto word = words.begin();
  for (; word != words.end() && *word != "--"; ++word) {
    const text::Halves option = text::Cut(*word, "=");
    if (option.Before != "--profile") {
      kept.push_back(*word);
    } else if (option.Found ? option.After.empty() : word + 1 == words.end()) {
      return Fail("--profile flag was specified without a value");
    } else {
      profile = option.Found ? option.After : *++word;
    }
  }
  kept.insert(kept.end(), word, words.end());
  if (!kept.empty()) words = std::move(kept);
  return profile;
}

}  // namespace

sdk::ProvisionerPtr STSProvisioner() {
  return provision::Custom(
      fmt::format("Provision environment variables with temporary STS credentials {}", kVariables),
      [](const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) { return provisionProfile("", in, out); });
}

sdk::ProvisionerPtr CLIProvisioner() {
  return provision::Custom(
      fmt::format("Provision environment variables with master credentials or temporary STS credentials {}",
                  kVariables),
      [](const sdk::ProvisionInput& in, sdk::ProvisionOutput& out) -> Status {
        return provisionProfile(QX_TRY(stripProfileFlag(out.CommandLine)), in, out);
      });
}

}  // namespace qx::aws
