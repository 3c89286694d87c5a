#include "state/config/config_file.h"

#include "base/os/error.h"
#include "base/os/path.h"
#include "base/text/unicode.h"
#include "core/safety/safety.h"

namespace qx::config {

Result<ConfigFile> ConfigFile::Load(std::string_view directory) {
  ConfigFile file(path::Join(directory, "config"));
  const Result<std::string> text = safety::ReadFile(file.path_);
  if (!text) {
    if (os::IsNotExist(text.error())) return file;
    return Fail("cannot read config at {}: {}\n", Quote(file.path_), text.error());
  }
  if (const Status decoded = json::DecodeInto(*text, file.content_); !decoded) {
    return Fail("cannot read config at {}: invalid JSON: {}\n", Quote(file.path_), decoded.error());
  }
  return file;
}

std::vector<AccountInformation> ConfigFile::ListAccounts(std::string_view filter) const {
  if (!content_.Accounts) return {};
  std::vector<AccountInformation> accounts = *content_.Accounts;
  if (filter.empty()) return accounts;

  for (const AccountInformation& account : accounts) {
    if (account.AccountUUID == filter) return {account};
  }
  for (const AccountInformation& account : accounts) {
    if (account.UserUUID == filter) return {account};
  }
  for (const AccountInformation& account : accounts) {
    if (text::EqualFold(account.Shorthand, filter)) return {account};
  }
  std::erase_if(accounts, [&](const AccountInformation& account) {
    return !SignInAddressMatchesFilter(account.URL, filter, /*matchFirstLabel=*/false);
  });
  return accounts;
}

Status ConfigFile::UpdateAccount(const AccountInformation& account) {
  AccountInformation* stored = accountWithShorthand(account.Shorthand);
  if (stored == nullptr) {
    if (!content_.Accounts) content_.Accounts.emplace();
    content_.Accounts->push_back(account);
  } else if (stored->UserUUID.empty() || stored->UserUUID == account.UserUUID) {
    *stored = account;
  } else {
    return Fail(
        "an account is already configured with {} using the same shorthand. Please try again with an explicit "
        "`--shorthand=[name]` flag to override this. To forget the previously configured account, please use "
        "`qx account forget {}` to remove the account",
        stored->Email, stored->Shorthand);
  }
  content_.LatestSignin = account.Shorthand;
  return write();
}

Status ConfigFile::RemoveAccount(const AccountInformation& account) {
  const AccountInformation* stored = accountWithShorthand(account.Shorthand);
  if (stored == nullptr) return {};
  if (content_.LatestSignin == account.Shorthand) content_.LatestSignin.clear();
  std::vector<AccountInformation>& accounts = *content_.Accounts;
  accounts.erase(accounts.begin() + (stored - accounts.data()));
  return write();
}

Status ConfigFile::SetAccountProvisioning(std::string_view shorthand, std::string_view tokenRef, std::string_view url) {
  AccountInformation* stored = accountWithShorthand(shorthand);
  if (stored == nullptr) return Fail("no account found with shorthand {}", shorthand);
  stored->ProvisioningTokenRef = tokenRef;
  stored->ProvisioningURL = url;
  return write();
}

Status ConfigFile::SetDeviceUUID(std::string_view uuid) {
  content_.DeviceUUID = uuid;
  return write();
}

Status ConfigFile::SetSystemAuthLatestSignInUser(std::string_view userUUID) {
  content_.SystemAuthLatestSignInUser = userUUID;
  return write();
}

Status ConfigFile::SetDismissedSystemAuthPrompt(bool dismissed) {
  content_.DismissedSystemAuthPrompt = dismissed;
  return write();
}

AccountInformation* ConfigFile::accountWithShorthand(std::string_view shorthand) {
  if (!content_.Accounts) return nullptr;
  for (AccountInformation& account : *content_.Accounts) {
    if (account.Shorthand == shorthand) return &account;
  }
  return nullptr;
}

// Never in place: this may be the only copy of the user's Secret Keys.
Status ConfigFile::write() const { return safety::OverwriteFile(path_, json::Encode(content_, {.Indent = "\t"})); }

}  // namespace qx::config
