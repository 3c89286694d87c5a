#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "plugins/sdk/schema/plugin.h"

namespace qx::qxio {
class IO;
}

namespace qx::registry {

enum class Origin { kBuiltIn, kLocal };

struct Plugin : schema::Plugin {
  registry::Origin Origin = registry::Origin::kBuiltIn;
  std::string LocalBinaryPath;

  bool IsLocal() const { return Origin == registry::Origin::kLocal; }
};

struct ExecutableListing {
  registry::Plugin Plugin;
  schema::Executable Executable;
};

struct CredentialTypeListing {
  registry::Plugin Plugin;  // the one that defines the type
  schema::CredentialType CredentialType;

  std::string String() const;  // "GitHub Personal Access Token"
};

// Every plugin that qx can use. A local one replaces the built-in one of its name, and wins any other tie. Only the
// listings, and a lookup that misses, build the whole catalog.
//
// Local plugins are started at the first lookup that needs them. A lookup that a built-in plugin answers needs them
// only when a local file bears that plugin's name, as the file of a local plugin that replaces it must; so a local
// plugin that is stuck or slow to start holds up none of the built-in tools.
class Registry {
 public:
  // The plugins of that directory, which may be empty or missing. What cannot be loaded is only logged.
  explicit Registry(std::string_view localDirectory);

  // By platform name, which is marked for a plugin whose local file is outdated.
  std::vector<Plugin> List() const;
  // Those with executables, by their first command.
  std::vector<Plugin> ListByExec() const;

  // By command or display name, in any case.
  Result<ExecutableListing> GetByExecutable(std::string_view query) const;

  // The type that a usage of that plugin names, in the plugin itself or in the one that it borrows from.
  Result<schema::CredentialType> GetCredentialType(const schema::Plugin& plugin,
                                                   const schema::CredentialUsage& usage) const;
  Result<CredentialTypeListing> GetCredentialTypeAndParentPlugin(std::string_view pluginName,
                                                                 std::string_view typeID) const;
  // The same for the type that a usage of that plugin names.
  Result<CredentialTypeListing> GetCredentialTypeAndParentPlugin(std::string_view pluginName,
                                                                 const schema::CredentialUsage& usage) const;
  // In the order of the usages, without those that let the user select.
  Result<std::vector<CredentialTypeListing>> ListNamedCredentialTypes(std::string_view pluginName,
                                                                      const schema::Executable& executable) const;
  // By plugin name, then type name.
  std::vector<CredentialTypeListing> ListAllCredentialTypes() const;

  void PrintIncompatiblePluginsWarning(const qxio::IO& io) const;

 private:
  // Shared by copies, so that each directory is loaded once.
  struct Local {
    std::once_flag Loaded;
    std::map<std::string, Plugin, std::less<>> Plugins;
    std::map<std::string, Error> Broken;  // by path
  };

  Status loadLocalBinaries(std::string_view directory, Local& local) const;
  void loadLocal() const;
  bool mayBeLocal(std::string_view pluginName) const;
  std::vector<Plugin> all() const;
  Result<Plugin> find(std::string_view name) const;
  std::optional<ExecutableListing> findExecutable(std::string_view query) const;
  Status checkNotBroken(std::string_view pluginName) const;

  std::string localDirectory_;
  std::shared_ptr<Local> shared_ = std::make_shared<Local>();
};

// How lists show an executable: "gh (GitHub)".
std::string ExecutableLabel(const schema::Plugin& plugin, const schema::Executable& executable);

}  // namespace qx::registry
