#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "plugins/sdk/document/document.h"

// The user's own AWS configuration: the shared config file, and the variables that take precedence over it.
namespace qx::aws {

inline constexpr std::string_view kDefaultProfile = "default";
inline constexpr std::string_view kProfilePrefix = "profile ";  // of the section of any other profile

struct Profile {
  std::string Region;
  std::string MFASerial;
  std::string MFAProcess;
  std::string RoleARN;
  std::string RoleSessionName;
  std::string ExternalID;
  std::string SourceIdentity;
  std::map<std::string, std::string> SessionTags;
  std::vector<std::string> TransitiveTagKeys;
  std::string SourceProfile;
  bool UsesSSO = false;
  bool UsesWebIdentity = false;
  bool UsesCredentialProcess = false;
};

// AWS_CONFIG_FILE, else ~/.aws/config.
Result<std::string> ConfigFilePath();
Result<document::Node> ReadConfigFile(std::string_view path);

// The profile, then its source profile, and so on. Each takes what it lacks from the profiles that it includes, and
// then from the default profile, which alone need not exist. A missing config file is created empty.
Result<std::vector<Profile>> LoadProfileChain(const std::string& name);

}  // namespace qx::aws
