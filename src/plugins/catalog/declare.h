#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "plugins/catalog/names.h"
#include "plugins/sdk/importer/config_file.h"
#include "plugins/sdk/importer/importer.h"
#include "plugins/sdk/needsauth/needsauth.h"
#include "plugins/sdk/provision/provision.h"
#include "plugins/sdk/schema/plugin.h"

// The vocabulary of the files under builtin/, and of no others.
namespace qx::catalog {

using namespace document;
using namespace importer;
using namespace needsauth;
using namespace provision;

inline constexpr unsigned kUpper = 1;
inline constexpr unsigned kLower = 2;
inline constexpr unsigned kDigits = 4;
inline constexpr unsigned kSymbols = 8;
inline constexpr unsigned kAlnum = kUpper | kLower | kDigits;

// A value composition in short. Without classes a field has none.
struct Shape {
  int Length = 0;
  unsigned Classes = 0;
  std::string_view Specific;
  std::string_view Prefix;
};

schema::CredentialField Plain(std::string_view name, std::string_view description, const Shape& shape = {});
schema::CredentialField Secret(std::string_view name, std::string_view description, const Shape& shape = {});
schema::CredentialField Optional(std::string_view name, std::string_view description, const Shape& shape = {});
schema::CredentialField OptionalSecret(std::string_view name, std::string_view description, const Shape& shape = {});
schema::CredentialField AlsoCalled(std::initializer_list<std::string_view> names, schema::CredentialField field);

// The one usage of an executable: its own plugin's credential type, by the default provisioner unless one is given.
std::vector<schema::CredentialUsage> Uses(std::string_view credential, sdk::ProvisionerPtr provisioner = nullptr);

// The one usage of a tool that works with whichever credentials of other plugins a project needs.
std::vector<schema::CredentialUsage> ProjectCredentials(std::string_view tool, Rule needsAuth);

// Credential files with the keys that the plugin's importer reads. The JSON file has every key; the INI file has those
// whose field the item has, below the section's header unless the section is empty.
ItemToFileContents JSONFile(Keys keys);
ItemToFileContents INIFile(const std::string& platform, const std::string& section, const Keys& keys);

}  // namespace qx::catalog
