#include "plugins/catalog/aws/profile.h"

#include <set>

#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::aws {
namespace {

using document::Node;

const Node* findSection(const Node& file, std::string_view profile) {
  return file.Find(profile == kDefaultProfile ? std::string(profile) : std::string(kProfilePrefix).append(profile));
}

std::string valueOf(const Node* section, std::string_view key) {
  const Node* value = section != nullptr ? section->Find(key) : nullptr;
  return value != nullptr ? value->Scalar() : "";
}

// The sections in which a profile's keys are looked up, nearest first. Those that the file lacks are null.
Result<std::vector<const Node*>> lookupOrder(const Node& file, const std::string& profile) {
  std::vector<const Node*> sections;
  std::set<std::string> visited;
  for (std::string name = profile; !name.empty(); name = valueOf(sections.back(), "include_profile")) {
    if (!visited.insert(name).second) return Fail("Loop detected in config file for profile '{}'", name);
    sections.push_back(findSection(file, name));
  }
  sections.push_back(findSection(file, kDefaultProfile));
  return sections;
}

Result<std::map<std::string, std::string>> parseSessionTags(std::string_view list) {
  std::map<std::string, std::string> tags;
  if (list.empty()) return tags;
  for (const std::string& pair : text::Split(list, ",")) {
    const text::Halves tag = text::Cut(pair, "=");
    if (!tag.Found) return Fail("session tags string must be <key1>=<value1>,[<key2>=<value2>[,...]]");
    tags[std::string(text::TrimSpace(tag.Before))] = text::TrimSpace(tag.After);
  }
  return tags;
}

std::vector<std::string> parseTagKeys(std::string_view list) {
  std::vector<std::string> keys;
  for (const std::string& entry : text::Split(list, ",")) {
    if (const std::string_view key = text::TrimSpace(entry); !key.empty()) keys.emplace_back(key);
  }
  return keys;
}

Result<Profile> loadProfile(const Node& file, const std::string& name, bool active) {
  const std::vector<const Node*> sections = QX_TRY(lookupOrder(file, name));
  const auto setting = [&](std::string_view key, std::string value = {}) {
    for (const Node* section : sections) {
      if (value.empty()) value = valueOf(section, key);
    }
    return value;
  };
  // The variables of a role concern only the profile that was asked for, not its sources.
  const auto ofRole = [&](std::string_view variable) { return active ? os::Getenv(variable) : ""; };

  const std::string region = os::Getenv("AWS_REGION");
  Profile profile = {
      .Region = setting("region", region.empty() ? os::Getenv("AWS_DEFAULT_REGION") : region),
      .MFASerial = setting("mfa_serial", os::Getenv("AWS_MFA_SERIAL")),
      .MFAProcess = setting("mfa_process"),
      .RoleARN = setting("role_arn", ofRole("AWS_ROLE_ARN")),
      .RoleSessionName = setting("role_session_name", ofRole("AWS_ROLE_SESSION_NAME")),
      .ExternalID = setting("external_id"),
      .SourceIdentity = setting("source_identity", ofRole("AWS_SOURCE_IDENTITY")),
      .TransitiveTagKeys = parseTagKeys(setting("transitive_session_tags", ofRole("AWS_TRANSITIVE_TAGS"))),
      .SourceProfile = setting("source_profile"),
      .UsesSSO = !setting("sso_session", setting("sso_start_url")).empty(),
      .UsesWebIdentity = !setting("web_identity_token_file", setting("web_identity_token_process")).empty(),
      .UsesCredentialProcess = !setting("credential_process").empty(),
  };
  if (profile.SourceProfile == name) profile.SourceProfile.clear();

  const std::string tags = ofRole("AWS_SESSION_TAGS");
  profile.SessionTags = QX_TRY(parseSessionTags(setting("session_tags", tags)), "Failed to parse {}",
                               tags.empty() ? "session_tags profile setting" : "AWS_SESSION_TAGS environment variable");
  return profile;
}

Result<Node> loadConfigFile() {
  const std::string file = QX_TRY(ConfigFilePath());
  Result<Node> config = ReadConfigFile(file);
  if (config) return config;
  if (!os::IsNotExist(config.error())) return Fail("Error parsing config file {}: {}", file, config.error());

  // Only a convenience, so a read-only home does not stop the run.
  if (os::MkdirAll(path::Dir(file), 0700)) Ignore(os::File::Open(file, O_WRONLY | O_CREAT, 0666));
  return document::ParseINI("");
}

}  // namespace

Result<std::string> ConfigFilePath() {
  if (std::string file = os::Getenv("AWS_CONFIG_FILE"); !file.empty()) return file;
  return path::Join(QX_TRY(os::HomeDir()), ".aws/config");
}

Result<Node> ReadConfigFile(std::string_view path) {
  return document::ParseINI(QX_TRY(os::ReadFile(path)), {.LowerKeys = true, .NestedValues = true});
}

Result<std::vector<Profile>> LoadProfileChain(const std::string& name) {
  const Node file = QX_TRY(loadConfigFile());
  std::vector<Profile> chain;
  std::set<std::string> visited;
  // Loops are found here rather than in the file's sections, because an inherited link can close one too.
  for (std::string next = name; !next.empty(); next = chain.back().SourceProfile) {
    if (!visited.insert(next).second) {
      return Fail(
          "infinite loop in credential configuration detected. Attempting to load from profile {} which has already "
          "been visited",
          Quote(next));
    }
    if (next != kDefaultProfile && findSection(file, next) == nullptr) {
      return Fail("source profile {} does not exist in your AWS config file", Quote(next));
    }
    chain.push_back(QX_TRY(loadProfile(file, next, /*active=*/chain.empty())));
  }
  return chain;
}

}  // namespace qx::aws
