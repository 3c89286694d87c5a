#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/config/config.h"

namespace qx::config {

// The file is read once, and replaced whole by every change. A change is made to the file as it is on disk, read again
// under a lock, so that the changes of processes running at once all hold.
class ConfigFile final : public Config {
 public:
  // A missing file is an empty configuration; nothing is written before the first change.
  static Result<ConfigFile> Load(std::string_view directory);

  std::string Location() const override { return path_; }
  std::vector<AccountInformation> ListAccounts(std::string_view filter) const override;
  std::string LastSignedInAccountName() const override { return content_.LatestSignin; }
  Status UpdateAccount(const AccountInformation& account) override;
  Status RemoveAccount(const AccountInformation& account) override;
  Status SetAccountProvisioning(std::string_view shorthand, std::string_view tokenRef, std::string_view url) override;
  std::string GetDeviceUUID() const override { return content_.DeviceUUID; }
  Status SetDeviceUUID(std::string_view uuid) override;
  Result<std::string> KeepDeviceUUID(std::string_view uuid) override;
  bool GetSystemAuthEnabled() const override { return content_.SystemAuthEnabled; }
  bool IsSystemAuthUserControlled() const override { return true; }
  std::string GetSystemAuthLatestSignInUser() const override { return content_.SystemAuthLatestSignInUser; }
  Status SetSystemAuthLatestSignInUser(std::string_view userUUID) override;
  bool GetDismissedSystemAuthPrompt() const override { return content_.DismissedSystemAuthPrompt; }
  Status SetDismissedSystemAuthPrompt(bool dismissed) override;

 private:
  struct Content {
    std::string LatestSignin;
    std::string DeviceUUID;
    std::optional<std::vector<AccountInformation>> Accounts;  // null until the first is added
    bool SystemAuthEnabled = false;
    std::string SystemAuthLatestSignInUser;
    bool DismissedSystemAuthPrompt = false;

    static void Describe(auto& self, auto& field) {
      field("latest_signin", self.LatestSignin);
      field("device", self.DeviceUUID);
      field("accounts", self.Accounts);
      field("system_auth_enabled", self.SystemAuthEnabled, json::kOmitEmpty);
      field("system_auth_latest_signin", self.SystemAuthLatestSignInUser, json::kOmitEmpty);
      field("dismissed_system_auth_prompt", self.DismissedSystemAuthPrompt, json::kOmitEmpty);
    }
  };

  explicit ConfigFile(std::string path) : path_(std::move(path)) {}
  static Result<Content> read(const std::string& path);
  static AccountInformation* accountWithShorthand(Content& content, std::string_view shorthand);
  // The edit gives false when it finds nothing to change.
  Status change(const std::function<Result<bool>(Content&)>& edit);

  std::string path_;
  Content content_;
};

}  // namespace qx::config
