#include "plugins/registry/registry.h"

#include "base/list/list.h"
#include "base/log/log.h"
#include "base/os/error.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/safety/safety.h"
#include "core/settings/settings.h"
#include "plugins/catalog/catalog.h"
#include "plugins/local/client.h"
#include "terminal/output/color.h"
#include "terminal/qxio/io.h"

namespace qx::registry {
namespace {

constexpr char kCLIOutdatedNotice[] = R"(Your current Torvane CLI version is outdated and will not be able to run
the following locally-built shell plugins:
  {}
If you want to keep using them, update Torvane CLI to the latest version
by running:
  qx update)";

constexpr char kPluginsOutdatedNotice[] = R"(The following locally-built shell plugins are incompatible with this
version of Torvane CLI:
  {}
To keep using these local plugins, rebuild them with the latest version
of the Shell Plugins SDK, or delete them to dismiss this message.)";

// Equal keys keep their order.
template <class T>
std::vector<T> sortedBy(std::vector<T> values, const auto& keyOf) {
  std::multimap<decltype(keyOf(values.front())), T*> order;
  for (T& value : values) order.emplace(keyOf(value), &value);
  std::vector<T> sorted;
  sorted.reserve(values.size());
  for (const auto& [key, value] : order) sorted.push_back(std::move(*value));
  return sorted;
}

const schema::Executable* matchExecutable(const schema::Plugin& plugin, std::string_view query) {
  for (const schema::Executable& executable : plugin.Executables) {
    if (text::EqualFold(query, executable.Command()) || text::EqualFold(query, executable.Name)) return &executable;
  }
  return nullptr;
}

std::string_view owner(std::string_view pluginName, const schema::CredentialUsage& usage) {
  return usage.Plugin.empty() ? pluginName : usage.Plugin;
}

Error unknownCredential(std::string_view type, std::string_view pluginName) {
  return Fail("unknown credential: {} ({})", type, pluginName);
}

}  // namespace

std::string CredentialTypeListing::String() const { return Plugin.Platform.Name + " " + CredentialType.Name; }

std::string ExecutableLabel(const schema::Plugin& plugin, const schema::Executable& executable) {
  return fmt::format("{} ({})", executable.Command(), plugin.Platform.Name);
}

Registry::Registry(std::string_view localDirectory) : localDirectory_(localDirectory) {}

void Registry::loadLocal() const {
  std::call_once(shared_->Loaded, [this] {
    if (localDirectory_.empty()) return;
    Local& local = *shared_;
    if (const Status loaded = loadLocalBinaries(localDirectory_, local); !loaded) {
      local.Plugins.clear();
      local.Broken.clear();
      log::Warn("could not load local plugin binaries: " + loaded.error().Message());
    }
  });
}

// Not even a file of that name: no local plugin replaces it, and no outdated one stands for it.
bool Registry::mayBeLocal(std::string_view pluginName) const {
  if (localDirectory_.empty()) return false;
  if (pluginName.empty() || text::Contains(pluginName, '/')) return true;
  const Result<os::FileInfo> file = os::Lstat(path::Join(localDirectory_, pluginName));
  return file.ok() || !os::IsNotExist(file.error());
}

Status Registry::loadLocalBinaries(std::string_view directory, Local& local) const {
  if (const Status safe = safety::AssertOnlyCurrentUserCanReadWrite(directory); !safe) {
    return os::IsNotExist(safe.error()) ? Status() : safe;
  }
  for (const auto& [path, record] : QX_TRY(localplugin::ListPluginsFromDirectory(directory))) {
    if (record) {
      local.Plugins[record->Name] = {*record, Origin::kLocal, path};
    } else {
      local.Broken.emplace(path, record.error());
    }
  }
  return {};
}

std::vector<Plugin> Registry::all() const {
  loadLocal();
  std::vector<Plugin> plugins;
  for (const auto& [name, plugin] : shared_->Plugins) plugins.push_back(plugin);
  for (const schema::Plugin* plugin : catalog::All()) {
    if (!shared_->Plugins.contains(plugin->Name)) plugins.push_back({*plugin});
  }
  return plugins;
}

Result<Plugin> Registry::find(std::string_view name) const {
  const schema::Plugin* builtIn = catalog::Find(name);
  if (builtIn != nullptr && !mayBeLocal(name)) return Plugin{*builtIn};
  loadLocal();
  if (const auto local = shared_->Plugins.find(name); local != shared_->Plugins.end()) return local->second;
  if (builtIn != nullptr) return Plugin{*builtIn};
  return Fail("unknown plugin: {}", name);
}

// A file that cannot be asked for its record stands for the plugin that has its name.
Status Registry::checkNotBroken(std::string_view pluginName) const {
  if (!mayBeLocal(pluginName)) return {};
  loadLocal();
  for (const auto& [path, error] : shared_->Broken) {
    if (path::Base(path) != pluginName) continue;
    const std::string learnMore =
        fmt::format("Learn more at {}/docs/cli/shell-plugins/troubleshooting", settings::kDocumentationURL);
    if (error.Is(localplugin::ErrCLIOutdated)) {
      return Fail(
          "Torvane CLI is outdated, please run:\n\n\tqx update\n\nto update Torvane CLI to the latest version "
          "and to be able to use this Shell plugins.\n\n{}",
          learnMore);
    }
    return Fail(
        "Torvane Shell Plugin is out of date. Remove the plugin at '{}' or rebuild it with the latest Shell "
        "Plugin SDK to use it.\n\n{}",
        path, learnMore);
  }
  return {};
}

std::vector<Plugin> Registry::List() const {
  std::vector<Plugin> plugins = all();
  for (Plugin& plugin : plugins) {
    if (!checkNotBroken(plugin.Name)) plugin.Platform.Name += " [incompatible]";
  }
  return sortedBy(std::move(plugins), [](const Plugin& plugin) { return text::ToLower(plugin.Platform.Name); });
}

std::vector<Plugin> Registry::ListByExec() const {
  std::vector<Plugin> plugins = all();
  std::erase_if(plugins, [](const Plugin& plugin) { return plugin.Executables.empty(); });
  return sortedBy(std::move(plugins),
                  [](const Plugin& plugin) { return text::ToLower(plugin.Executables.front().Command()); });
}

std::optional<ExecutableListing> Registry::findExecutable(std::string_view query) const {
  // Of a local and a built-in plugin that both offer the command, either may be taken; the built-in one, unless a
  // local plugin replaces it, needs no process started.
  if (const schema::Plugin* plugin = catalog::FindByCommand(query); plugin != nullptr && !mayBeLocal(plugin->Name)) {
    if (const auto* executable = matchExecutable(*plugin, query)) return ExecutableListing{{*plugin}, *executable};
  }
  loadLocal();
  for (const auto& [name, plugin] : shared_->Plugins) {
    if (const auto* executable = matchExecutable(plugin, query)) return ExecutableListing{plugin, *executable};
  }
  const auto matchBuiltIn = [&](const schema::Plugin* plugin) -> std::optional<ExecutableListing> {
    if (plugin == nullptr || shared_->Plugins.contains(plugin->Name)) return std::nullopt;
    if (const auto* executable = matchExecutable(*plugin, query)) return ExecutableListing{{*plugin}, *executable};
    return std::nullopt;
  };
  // Every call through an alias ends here, having built one plugin.
  if (auto found = matchBuiltIn(catalog::FindByCommand(query))) return found;
  for (const schema::Plugin* plugin : catalog::All()) {
    if (auto found = matchBuiltIn(plugin)) return found;
  }
  return std::nullopt;
}

Result<ExecutableListing> Registry::GetByExecutable(std::string_view query) const {
  std::optional<ExecutableListing> found = findExecutable(query);
  if (!found) return Fail("unknown plugin: {}", query);
  QX_TRY(checkNotBroken(found->Plugin.Name));
  return std::move(*found);
}

Result<schema::CredentialType> Registry::GetCredentialType(const schema::Plugin& plugin,
                                                           const schema::CredentialUsage& usage) const {
  const Plugin parent = QX_TRY(find(owner(plugin.Name, usage)));
  const auto* type = list::Find(parent.Credentials, usage.Name, &schema::CredentialType::Name);
  if (type == nullptr) return unknownCredential(usage.Name, parent.Name);
  return *type;
}

Result<CredentialTypeListing> Registry::GetCredentialTypeAndParentPlugin(std::string_view pluginName,
                                                                         std::string_view typeID) const {
  const Plugin parent = QX_TRY(find(pluginName));
  const auto* type = list::Find(parent.Credentials, typeID, &schema::CredentialType::ID);
  if (type == nullptr) return unknownCredential(typeID, pluginName);
  return CredentialTypeListing{parent, *type};
}

Result<CredentialTypeListing> Registry::GetCredentialTypeAndParentPlugin(std::string_view pluginName,
                                                                         const schema::CredentialUsage& usage) const {
  return GetCredentialTypeAndParentPlugin(owner(pluginName, usage), sdk::CredentialID(usage.Name));
}

Result<std::vector<CredentialTypeListing>> Registry::ListNamedCredentialTypes(
    std::string_view pluginName, const schema::Executable& executable) const {
  std::vector<CredentialTypeListing> listings;
  for (const schema::CredentialUsage& usage : executable.Uses) {
    if (!usage.Name.empty()) listings.push_back(QX_TRY(GetCredentialTypeAndParentPlugin(pluginName, usage)));
  }
  return listings;
}

std::vector<CredentialTypeListing> Registry::ListAllCredentialTypes() const {
  std::vector<CredentialTypeListing> listings;
  for (const Plugin& plugin : all()) {
    for (const schema::CredentialType& type : plugin.Credentials) listings.push_back({plugin, type});
  }
  return sortedBy(std::move(listings), [](const CredentialTypeListing& listing) {
    return std::pair(listing.Plugin.Name, listing.CredentialType.Name);
  });
}

void Registry::PrintIncompatiblePluginsWarning(const qxio::IO& io) const {
  loadLocal();
  const auto warn = [&](const Sentinel& reason, std::string_view notice) {
    std::vector<std::string> paths;
    for (const auto& [path, error] : shared_->Broken) {
      if (error.Is(reason)) paths.push_back(io.Stderr().Filter(path));
    }
    if (paths.empty()) return;
    const std::string text = fmt::format(fmt::runtime(notice), text::Join(paths, "\n  "));
    Ignore(output::PrintInBox(io.Stderr().UnsafeRaw(), output::kBoldYellow, text));
    Ignore(io.Stderr().Write("\n"));
  };
  warn(localplugin::ErrCLIOutdated, kCLIOutdatedNotice);
  warn(localplugin::ErrPluginOutdated, kPluginsOutdatedNotice);
}

}  // namespace qx::registry
