#pragma once

#include <memory>

#include "plugins/profiles/profile.h"

// The three places where a profile is kept. Files are owner-only and replaced whole; nothing is locked.
namespace qx::profiles {

// In order of precedence.
enum class ConfigurationLayerIndex { kTerminalSession, kDirectory, kGlobal };

// Whose profile is meant, and from where it is seen.
struct Location {
  std::string Name;       // the executable's command
  std::string ConfigDir;  // empty for the default
  std::string CurrentDirectory;
};

class ProfileStorage {
 public:
  virtual ~ProfileStorage() = default;

  virtual Status ClearProfile() const = 0;
  virtual Result<Profile> GetProfile(const registry::Registry& plugins) const = 0;
  virtual Status SaveProfile(const Profile& profile) const = 0;
  // Whether a profile may be saved here at all, to be asked before the work that makes one.
  virtual Status CanSave() const { return {}; }
};

// The directory layer spans the current directory and its parents, short of the home directory. It saves in the first,
// reads the nearest profile that opens, and clears them all.
std::unique_ptr<ProfileStorage> OpenLayer(ConfigurationLayerIndex index, Location location);

// The profile that applies. A layer whose profile cannot be read is passed over.
Result<Profile> GetLocalProfile(const Location& location, const registry::Registry& plugins);

// Tries every layer. A missing profile is no failure.
Status ClearAllProfileDetails(const Location& location);

// The directories of the directory layer that hold a profile file, nearest first.
Result<std::vector<std::string>> SearchUpstreamDirectoriesForConfigFiles(const Location& location);

// The profile of that very directory, whatever its parents hold.
Result<Profile> GetDirectoryProfile(std::string_view directory, std::string_view name,
                                    const registry::Registry& plugins);

}  // namespace qx::profiles
