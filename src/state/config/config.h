#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "state/config/account.h"

// What qx remembers for one user of one machine: the file `config` in the configuration directory.
namespace qx::config {

// Every change is written at once. When the write fails, the change still holds in memory.
class Config {
 public:
  virtual ~Config() = default;

  // The path of the file.
  virtual std::string Location() const = 0;

  // All accounts for an empty filter. Otherwise the first with that account ID, user ID or shorthand (in any case), in
  // that order of preference, and failing that, all with that sign-in address.
  virtual std::vector<AccountInformation> ListAccounts(std::string_view filter) const = 0;
  bool HasAccount(std::string_view filter) const { return !ListAccounts(filter).empty(); }
  std::optional<AccountInformation> FindAccountByHostAndEmail(std::string_view host, std::string_view email) const;
  virtual std::string LastSignedInAccountName() const = 0;

  // These three go by the exact shorthand. UpdateAccount adds or replaces the account and makes it the latest, but
  // never replaces that of another user.
  virtual Status UpdateAccount(const AccountInformation& account) = 0;
  virtual Status RemoveAccount(const AccountInformation& account) = 0;
  virtual Status SetAccountProvisioning(std::string_view shorthand, std::string_view tokenRef,
                                        std::string_view url) = 0;

  virtual std::string GetDeviceUUID() const = 0;
  virtual Status SetDeviceUUID(std::string_view uuid) = 0;
  // Stores the device ID unless the file holds a valid one by now, which another command may just have made; gives the
  // one that is stored.
  virtual Result<std::string> KeepDeviceUUID(std::string_view uuid) = 0;

  // The desktop-app integration.
  virtual bool GetSystemAuthEnabled() const = 0;
  virtual bool IsSystemAuthUserControlled() const = 0;
  virtual std::string GetSystemAuthLatestSignInUser() const = 0;
  virtual Status SetSystemAuthLatestSignInUser(std::string_view userUUID) = 0;
  virtual bool GetDismissedSystemAuthPrompt() const = 0;
  virtual Status SetDismissedSystemAuthPrompt(bool dismissed) = 0;
};

// That directory, or the default one for "". It is created when missing, and must be owner-only.
Result<std::string> Directory(std::string_view directory);
// Its path alone, for a text that names it: nothing is made or checked.
Result<std::string> DirectoryPath(std::string_view directory);

// The ConfigFile of Directory(directory).
Result<std::shared_ptr<Config>> Load(std::string_view directory);

// The process-wide configuration, always under the overrides of Environment. Get loads the default one when none is
// installed; setting null goes back to that state.
Result<std::shared_ptr<Config>> Get();
void Set(std::shared_ptr<Config> config);

// Short forms for the process-wide configuration. They also fail when it cannot be loaded.
Result<std::string> ConfigDir();
Result<std::vector<AccountInformation>> ListAccounts(std::string_view filter);
Result<std::optional<AccountInformation>> FindAccountByHostAndEmail(std::string_view host, std::string_view email);
Result<std::string> LastSignedInAccountName();
Status UpdateAccount(const AccountInformation& account);
Status RemoveAccount(const AccountInformation& account);
Status SetAccountProvisioning(std::string_view shorthand, std::string_view tokenRef, std::string_view url);
Result<std::string> GetDeviceUUID();
Status SetDeviceUUID(std::string_view uuid);
Result<std::string> KeepDeviceUUID(std::string_view uuid);

}  // namespace qx::config
