/*
 * Runs a command with credentials taken from vault items. Run creates a private temporary
 * directory, collects home directory and session key in an Invocation, and has Provision call
 * provisionOne for each configuration in turn. They all add to one child process description:
 * arguments, environment entries and files. A provisioner's output is checked before it reaches
 * the environment, the files or the plugin cache, and the first failure ends the run before the
 * command starts. The temporary directory is removed both on a normal return and before an exit
 * from inside the subprocess call.
 */
#include "plugins/runner/run.h"

#include "base/os/env.h"
#include "base/result/cleanup.h"
#include "base/text/strings.h"
#include "plugins/local/client.h"
#include "plugins/runner/fields.h"
#include "plugins/sdk/provisioning.h"
#include "records/model/session.h"
#include "state/plugincache/plugin_cache.h"

namespace qx::runner {
namespace {

// Followed by the process ID of the run and random characters.
constexpr std::string_view kRunDirectoryPrefix = "TorvaneShellPlugins-";

// Selects the cache by account, vault, item and plugin. The "local:" or "builtin:" prefix keeps a
// local plugin from sharing entries with a built-in one of the same name.
Result<plugincache::PluginCache> openCache(const CredentialConfiguration& configuration, const Invocation& invocation) {
  const registry::Plugin& plugin = configuration.Credential.Plugin;
  const plugincache::PluginEntryIndex index{
      .UserUUID = invocation.AccountID,
      .VaultUUID = configuration.Item.VaultUUID,
      .ItemUUID = configuration.Item.UUID,
      .PluginIdentifier = (plugin.IsLocal() ? "local:" : "builtin:") + plugin.Name,
  };
  return plugincache::InitPluginCache(index, invocation.CacheKey);
}

Result<sdk::CacheState> readCache(const plugincache::PluginCache& cache) {
  sdk::CacheState state;
  for (auto& [key, entry] : QX_TRY(cache.ReadAndCleanAllEncrypted())) {
    state.Entries[key] = {std::move(entry.Data), entry.ExpiresAt};
  }
  return state;
}

// Removals come first, so a key that is both removed and put ends up with the new entry. The first
// failing operation ends the update.
Status updateCache(const plugincache::PluginCache& cache, const sdk::CacheOperations& operations) {
  if (!operations.Removes.empty()) QX_TRY(cache.Delete(operations.Removes));
  for (const auto& [key, entry] : operations.Puts) QX_TRY(cache.WriteEncrypted(key, entry.ExpiresAt, entry.Data));
  return {};
}

// Only "~" itself and a leading "~/" are expanded: with the home directory /home/u, "~/.tool/key"
// becomes /home/u/.tool/key, while "~bob/key" stays as written and is then refused by
// confinedFilePath as not absolute.
std::string expandFilePath(const std::string& home, const std::string& path) {
  if (path == "~") return home;
  return path.starts_with("~/") ? path::Join(home, path.substr(2)) : path;
}

// Credential files go below the home directory or into the run's own directory, never elsewhere.
Result<std::string> confinedFilePath(const Invocation& invocation, const std::string& written) {
  // Cleaning has to precede the comparison: with the home directory /home/u, "~/../x" becomes
  // /home/x and no longer starts with "/home/u/".
  const std::string path = path::Clean(expandFilePath(invocation.HomeDir, written));
  for (const std::string& place : {invocation.HomeDir, invocation.TempDir}) {
    const std::string root = path::Clean(place);
    // The added "/" keeps /home/u2/key from passing as a path below /home/u. A root that is not
    // absolute admits nothing, and the root directory itself is no valid target for a file.
    if (path::IsAbs(root) && path.starts_with(root == "/" ? root : root + "/") && path != root) return path;
  }
  return Fail("a credential file may not be placed at {}: only below the home directory or in the run's own directory",
              Quote(written));
}

// A name with "=" would set another variable than it says, and an empty one none at all.
bool isEnvironmentName(std::string_view name) {
  return !name.empty() && !text::Contains(name, '=') && !text::Contains(name, '\0');
}

// A default provisioner knows its own plugin's tool. Its arguments mean nothing to one that only borrows the
// credential.
Status takeCommandLine(const CredentialConfiguration& configuration, const schema::Executable& executable,
                       std::vector<std::string> provisioned, std::vector<std::string>& commandLine) {
  // Borrowed means that the usage names no provisioner of its own and the executable's first use
  // selects from other credentials. In that case the command line is left as it was.
  const bool borrowed = !configuration.UsageProvisioner && !executable.Uses.empty() && executable.Uses[0].SelectFrom;
  if (!borrowed) {
    commandLine = std::move(provisioned);
  } else if (provisioned.size() != commandLine.size()) {
    return Fail("credential {} is not yet supported for {}", configuration.Credential.String(), Quote(executable.Name));
  }
  return {};
}

// Adds the output of one provisioner to child. On failure child may already be changed, so the
// caller must discard it, as Provision does.
Status provisionOne(const CredentialConfiguration& configuration, const Invocation& invocation,
                    subprocess::Child& child) {
  const schema::CredentialType& type = configuration.Credential.CredentialType;
  const sdk::ProvisionerPtr& provisioner =
      configuration.UsageProvisioner ? configuration.UsageProvisioner : type.DefaultProvisioner;
  if (!provisioner) return Fail("credential {} has no provisioner", configuration.Credential.String());

  const plugincache::PluginCache cache = QX_TRY(openCache(configuration, invocation));
  sdk::ProvisionInput in{.HomeDir = invocation.HomeDir, .TempDir = invocation.TempDir};
  in.Cache = QX_TRY(readCache(cache));
  in.ItemFields = QX_TRY(ItemFieldValues(configuration.Item, type));
  // The output starts with the command line already filled in, so a provisioner that leaves it
  // alone keeps the command as it was given.
  sdk::ProvisionOutput out{.CommandLine = invocation.CommandLine};
  provisioner->Provision(in, out);

  QX_TRY(takeCommandLine(configuration, invocation.Executable, std::move(out.CommandLine), child.Args));
  // The provisioner reports failure through its diagnostics, not a return value. They must be
  // looked at before its environment, files or cache changes are used.
  if (!out.Diagnostics.Errors.empty()) return ErrProvisioning(std::move(out.Diagnostics.Errors));
  if (child.Args.empty())
    return Fail("the provisioner of {} left no command to run", configuration.Credential.String());

  for (const auto& [name, value] : out.Environment) {
    if (!isEnvironmentName(name)) {
      return Fail("the provisioner of {} gave the invalid environment variable name {}",
                  configuration.Credential.String(), Quote(name));
    }
  }
  // A first pass over all paths, so that one bad path is refused before any variable or file has
  // been added to child.
  for (const auto& [path, file] : out.Files) QX_TRY(confinedFilePath(invocation, path));
  for (const auto& [name, value] : out.Environment) child.Env.push_back(name + "=" + value);
  for (auto& [path, file] : out.Files) {
    child.InjectFiles.push_back({QX_TRY(confinedFilePath(invocation, path)), std::move(file.Contents)});
  }
  // Comes last, so that output refused above leads to no puts or removals. Updates made for
  // earlier configurations stay even when a later one fails.
  return updateCache(cache, out.Cache);
}

}  // namespace

std::string ErrProvisioning::Message() const {
  std::string message = "failed to provision credentials, encountered error(s):";
  for (const sdk::Diagnostic& error : Errors) message += "\n" + error.Message;
  return message;
}

// Starts from the plain command line, so without configurations the child runs it unchanged. The
// environment of the result holds just the provisioned variables; Run puts the inherited ones in
// front.
Result<subprocess::Child> Provision(std::span<const CredentialConfiguration> configurations,
                                    const Invocation& invocation) {
  subprocess::Child child{.Args = invocation.CommandLine};
  for (const CredentialConfiguration& configuration : configurations) {
    QX_TRY(provisionOne(configuration, invocation, child));
  }
  return child;
}

Status Run(std::span<const CredentialConfiguration> configurations, const qxio::IO& io,
           std::vector<std::string> commandLine, const model::Session& session, const schema::Executable& executable) {
  // Those of runs that were killed outright, with all they hold: a tool that rewrites its credential file leaves the
  // secret there.
  os::RemoveStaleTempDirs(os::TempDir(), kRunDirectoryPrefix);
  const Result<os::OwnTempDir> made = os::MkdirOwnTemp(os::TempDir(), kRunDirectoryPrefix);
  if (!made) return Fail("cannot create temp dir {}", made.error());
  const std::string& directory = made->Path;
  // Called from two places: by the cleanup when this function returns, and by BeforeExit when the
  // process ends inside subprocess::Run, where destructors of this frame would not run. Errors are
  // ignored, so a second call does no harm to the result.
  const auto removeDirectory = [&] { Ignore(os::RemoveAll(directory)); };
  const Cleanup cleanup(removeDirectory);

  const Result<std::string> home = os::HomeDir();
  if (!home) return Fail("cannot find homedir {}", home.error());
  if (!session.MUK) return Fail("the session has no unlock key");

  // The invocation refers to the executable and to the session's key instead of owning them, so
  // both must outlive it.
  const Invocation invocation{executable, std::move(commandLine), *home,
                              directory,  session.AccountUUID,    session.MUK->Key.Key};
  subprocess::Child child = QX_TRY(Provision(configurations, invocation));
  const std::vector<std::string> inherited = os::Environ();
  // Inherited variables go in front, which places a provisioned variable after an inherited one of
  // the same name.
  child.Env.insert(child.Env.begin(), inherited.begin(), inherited.end());
  // Captures a local by reference, which holds because the child is run within this function.
  child.BeforeExit = [&] {
    removeDirectory();
    localplugin::StopAll();
  };
  return subprocess::Run(io, child);
}

// No run directory is made here, so stopping the local plugins is all that is left to do before an
// exit.
Status RunUnchanged(const qxio::IO& io, std::vector<std::string> commandLine) {
  return subprocess::Run(io,
                         {.Args = std::move(commandLine), .Env = os::Environ(), .BeforeExit = localplugin::StopAll});
}

}  // namespace qx::runner
