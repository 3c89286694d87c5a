#include "plugins/profiles/layers.h"

#include "base/log/log.h"
#include "base/os/env.h"
#include "base/os/error.h"
#include "base/os/path.h"
#include "core/safety/safety.h"
#include "state/config/config.h"
#include "state/sessionconfig/sessionconfig.h"

namespace qx::profiles {
namespace {

using enum ConfigurationLayerIndex;
using registry::Registry;

constexpr ConfigurationLayerIndex kLayers[] = {kTerminalSession, kDirectory, kGlobal};

Result<Profile> parse(std::string_view text, std::string_view name, const Registry& plugins) {
  return EnsureAllFieldsArePopulated(QX_TRY(NewProfileFromRawJSON(text)), name, plugins);
}

Status save(const std::string& file, const Profile& profile) {
  QX_TRY(safety::MkdirAll(path::Dir(file)));
  return safety::OverwriteFile(file, profile.Encode());
}

// Keeps the first failure that leaves a profile in place.
void noteRemoval(Status& outcome, const Status& removed) {
  if (outcome && !removed && !os::IsNotExist(removed.error()) && !os::HasCode(removed.error(), ENOTDIR)) {
    outcome = removed;
  }
}

Result<std::string> directoryFile(std::string_view directory, std::string_view name) {
  return FileIn(path::Join(directory, ".qx", "plugins"), name);
}

std::string resolved(std::string_view directory) { return path::Resolve(directory).value_or(path::Clean(directory)); }

// The .qx of the home directory may be the configuration directory, so no spelling of that directory may get through.
Result<std::vector<std::string>> upstreamDirectories(std::string_view start) {
  const std::string home = resolved(QX_TRY(os::HomeDir()));
  std::vector<std::string> directories;
  for (std::string directory = resolved(start); directory != home; directory = path::Dir(directory)) {
    directories.push_back(directory);
    if (directory == path::Dir(directory)) break;
  }
  return directories;
}

class TerminalSessionConfiguration final : public ProfileStorage {
 public:
  explicit TerminalSessionConfiguration(Location location) : name_(std::move(location.Name)) {}

  Status ClearProfile() const override { return sessionconfig::ClearPluginDefaultItem(name_); }

  Result<Profile> GetProfile(const Registry& plugins) const override {
    const std::string text = QX_TRY(sessionconfig::ReadPluginProfile(name_));
    const auto legacy = QX_TRY(json::Decode<ItemDetails>(text));
    if (legacy.AccountID.empty() || legacy.VaultID.empty() || legacy.ItemID.empty()) return parse(text, name_, plugins);
    return EnsureAllFieldsArePopulated(legacy.ToProfile(), name_, plugins);
  }

  Status SaveProfile(const Profile& profile) const override {
    return sessionconfig::WritePluginProfile(profile.Encode(), name_);
  }

 private:
  std::string name_;
};

class DirectoryConfiguration final : public ProfileStorage {
 public:
  explicit DirectoryConfiguration(Location location) : location_(std::move(location)) {}

  Status ClearProfile() const override {
    Status outcome;
    for (const std::string& directory : QX_TRY(upstreamDirectories(location_.CurrentDirectory))) {
      const Status removed = safety::DeleteFile(QX_TRY(directoryFile(directory, location_.Name)));
      if (!removed) {
        log::Warn(fmt::format("encountered error while deleting configuration in {}: {}", directory, removed.error()));
      }
      noteRemoval(outcome, removed);
    }
    return outcome;
  }

  Result<Profile> GetProfile(const Registry& plugins) const override {
    for (const std::string& directory : QX_TRY(upstreamDirectories(location_.CurrentDirectory))) {
      const std::string file = QX_TRY(directoryFile(directory, location_.Name));
      const Result<std::string> text = safety::ReadFile(file);
      if (!text) continue;
      log::Info("Using profile from " + file);
      return parse(*text, location_.Name, plugins);
    }
    return Fail("directory configuration not found");
  }

  Status SaveProfile(const Profile& profile) const override {
    QX_TRY(CanSave());
    return save(QX_TRY(directoryFile(location_.CurrentDirectory, location_.Name)), profile);
  }

  // A profile in the home directory would never be read, and a new ~/.qx would displace the real configuration
  // directory.
  Status CanSave() const override {
    if (!QX_TRY(upstreamDirectories(location_.CurrentDirectory)).empty()) return {};
    return Fail(
        "the home directory cannot have a directory default. Choose \"Use as global default on my system\" instead");
  }

 private:
  Location location_;
};

class GlobalConfiguration final : public ProfileStorage {
 public:
  explicit GlobalConfiguration(Location location) : location_(std::move(location)) {}

  Status ClearProfile() const override { return safety::DeleteFile(QX_TRY(file())); }

  Result<Profile> GetProfile(const Registry& plugins) const override {
    const std::string path = QX_TRY(file());
    log::Info("Using profile from " + path);
    return parse(QX_TRY(safety::ReadFile(path)), location_.Name, plugins);
  }

  Status SaveProfile(const Profile& profile) const override { return save(QX_TRY(file()), profile); }

 private:
  Result<std::string> file() const {
    const std::string directory = QX_TRY(config::Directory(location_.ConfigDir));
    return FileIn(path::Join(directory, "plugins"), location_.Name);
  }

  Location location_;
};

}  // namespace

std::unique_ptr<ProfileStorage> OpenLayer(ConfigurationLayerIndex index, Location location) {
  if (index == kTerminalSession) return std::make_unique<TerminalSessionConfiguration>(std::move(location));
  if (index == kDirectory) return std::make_unique<DirectoryConfiguration>(std::move(location));
  return std::make_unique<GlobalConfiguration>(std::move(location));
}

Result<Profile> GetLocalProfile(const Location& location, const Registry& plugins) {
  for (const ConfigurationLayerIndex index : kLayers) {
    Result<Profile> profile = OpenLayer(index, location)->GetProfile(plugins);
    if (profile) return profile;
    log::Warn("unable to find default credentials: " + profile.error().Message());
  }
  return Fail("unknown profile");
}

Status ClearAllProfileDetails(const Location& location) {
  Status outcome;
  for (const ConfigurationLayerIndex index : kLayers) {
    const Status removed = OpenLayer(index, location)->ClearProfile();
    if (!removed) log::Warn("unable to remove default credentials: " + removed.error().Message());
    noteRemoval(outcome, removed);
  }
  return outcome;
}

Result<std::vector<std::string>> SearchUpstreamDirectoriesForConfigFiles(const Location& location) {
  std::vector<std::string> found;
  for (const std::string& directory : QX_TRY(upstreamDirectories(location.CurrentDirectory))) {
    if (os::Exists(QX_TRY(directoryFile(directory, location.Name)))) found.push_back(directory);
  }
  return found;
}

Result<Profile> GetDirectoryProfile(std::string_view directory, std::string_view name, const Registry& plugins) {
  const std::string file = QX_TRY(directoryFile(directory, name));
  const std::string text = QX_TRY(safety::ReadFile(file));
  log::Info("Using profile from " + file);
  return parse(text, name, plugins);
}

}  // namespace qx::profiles
