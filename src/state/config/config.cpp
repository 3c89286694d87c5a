/*
 * Finds the configuration directory and keeps one configuration for the whole process. The short
 * forms at the end go through Get, so whichever is called first loads the file, and a load that
 * fails becomes their error. What Get hands out has been wrapped in Environment, whether it was
 * loaded here or installed by Set.
 */
#include "state/config/config.h"

#include <mutex>

#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/text/unicode.h"
#include "core/safety/safety.h"
#include "state/config/config_file.h"
#include "state/config/overlay.h"

namespace qx::config {
namespace {

// Mutex guards Value, which is null until something is loaded or installed.
struct Installed {
  std::mutex Mutex;
  std::shared_ptr<Config> Value;
};

// Never destroyed, as background requests may still ask for the device ID while the process ends.
Installed& installed() {
  static auto& state = *new Installed;
  return state;
}

// The first candidate that exists as a directory wins. When none does, the last one with a base
// stays chosen: "$XDG_CONFIG_HOME/qx" if that variable is set, else "~/.config/qx". It fails only
// when both bases are empty.
Result<std::string> defaultDirectory() {
  const std::string home = os::HomeDir().value_or("");
  const std::string xdg = os::Getenv("XDG_CONFIG_HOME");
  const std::pair<std::string_view, std::string_view> candidates[] = {
      {home, ".qx"}, {xdg, ".qx"}, {home, ".config/qx"}, {xdg, "qx"}};

  std::string directory;
  for (const auto& [base, name] : candidates) {
    if (base.empty()) continue;
    directory = path::Join(base, name);
    if (const Result<os::FileInfo> info = os::Stat(directory); info && info->IsDir()) break;
  }
  if (directory.empty()) return Fail("Unable to determine location of config directory.");
  return directory;
}

}  // namespace

std::optional<AccountInformation> Config::FindAccountByHostAndEmail(std::string_view host,
                                                                    std::string_view email) const {
  // An empty host searches all accounts.
  for (const AccountInformation& account : ListAccounts(host)) {
    if (text::EqualFold(account.Email, email)) return account;
  }
  return std::nullopt;
}

Result<std::string> Directory(std::string_view directory) {
  std::string chosen = QX_TRY(DirectoryPath(directory));
  QX_TRY(safety::MkdirAll(chosen));
  return chosen;
}

Result<std::string> DirectoryPath(std::string_view directory) {
  if (directory.empty()) return defaultDirectory();
  return std::string(directory);
}

Result<std::shared_ptr<Config>> Load(std::string_view directory) {
  const std::string chosen = QX_TRY(Directory(directory));
  return std::make_shared<ConfigFile>(QX_TRY(ConfigFile::Load(chosen)));
}

Result<std::shared_ptr<Config>> Get() {
  Installed& config = installed();
  const std::lock_guard lock(config.Mutex);
  // The lock is held while loading, so threads that arrive together share one object. A failed
  // load leaves Value null, and the next call tries again.
  if (!config.Value) config.Value = std::make_shared<Environment>(QX_TRY(Load("")));
  return config.Value;
}

void Set(std::shared_ptr<Config> config) {
  const std::lock_guard lock(installed().Mutex);
  // Callers that already hold the earlier configuration keep using it; only later calls of Get see
  // the new one.
  installed().Value = config ? std::make_shared<Environment>(std::move(config)) : nullptr;
}

// Location names the file, so its parent is the directory.
Result<std::string> ConfigDir() { return path::Dir(QX_TRY(Get())->Location()); }

Result<std::vector<AccountInformation>> ListAccounts(std::string_view filter) {
  return QX_TRY(Get())->ListAccounts(filter);
}

Result<std::optional<AccountInformation>> FindAccountByHostAndEmail(std::string_view host, std::string_view email) {
  return QX_TRY(Get())->FindAccountByHostAndEmail(host, email);
}

Result<std::string> LastSignedInAccountName() { return QX_TRY(Get())->LastSignedInAccountName(); }

Status UpdateAccount(const AccountInformation& account) { return QX_TRY(Get())->UpdateAccount(account); }

Status RemoveAccount(const AccountInformation& account) { return QX_TRY(Get())->RemoveAccount(account); }

Status SetAccountProvisioning(std::string_view shorthand, std::string_view tokenRef, std::string_view url) {
  return QX_TRY(Get())->SetAccountProvisioning(shorthand, tokenRef, url);
}

Result<std::string> GetDeviceUUID() { return QX_TRY(Get())->GetDeviceUUID(); }

Status SetDeviceUUID(std::string_view uuid) { return QX_TRY(Get())->SetDeviceUUID(uuid); }
Result<std::string> KeepDeviceUUID(std::string_view uuid) { return QX_TRY(Get())->KeepDeviceUUID(uuid); }

}  // namespace qx::config
