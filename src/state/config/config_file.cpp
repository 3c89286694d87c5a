/*
 * Keeps the accounts and settings in one JSON file, with content_ as the copy in memory that the
 * getters answer from. Every setter hands an edit to change, which locks, reads the file again,
 * applies the edit and writes the result. The getters therefore show the file as it was at the
 * last load or change through this object, not what other processes wrote since.
 */
#include "state/config/config_file.h"

#include "base/os/error.h"
#include "base/os/path.h"
#include "base/text/unicode.h"
#include "core/safety/safety.h"
#include "core/uuid/uuid.h"

namespace qx::config {

Result<ConfigFile> ConfigFile::Load(std::string_view directory) {
  ConfigFile file(path::Join(directory, "config"));
  file.content_ = QX_TRY(read(file.path_));
  return file;
}

// Only a missing file counts as empty. An unreadable or malformed one has to fail, or the next
// change would replace it with a nearly empty configuration and lose the accounts.
Result<ConfigFile::Content> ConfigFile::read(const std::string& path) {
  Content content;
  const Result<std::string> text = safety::ReadFile(path);
  if (!text) {
    if (os::IsNotExist(text.error())) return content;
    return Fail("cannot read config at {}: {}\n", Quote(path), text.error());
  }
  if (const Status decoded = json::DecodeInto(*text, content); !decoded) {
    return Fail("cannot read config at {}: invalid JSON: {}\n", Quote(path), decoded.error());
  }
  return content;
}

// IDs must match exactly, the shorthand in any case. The three passes are separate so that an ID
// late in the list still beats an equal shorthand early in it; a single loop would let the list's
// order decide.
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
  // Several accounts may share an address, so all that match stay. The whole host is required:
  // "my" does not find "my.example.com" here.
  std::erase_if(accounts, [&](const AccountInformation& account) {
    return !SignInAddressMatchesFilter(account.URL, filter, /*matchFirstLabel=*/false);
  });
  return accounts;
}

Status ConfigFile::UpdateAccount(const AccountInformation& account) {
  return change([&](Content& content) -> Result<bool> {
    AccountInformation* stored = accountWithShorthand(content, account.Shorthand);
    if (stored == nullptr) {
      if (!content.Accounts) content.Accounts.emplace();
      // Only a new shorthand adds an entry. A stored account without a user ID may be taken over
      // by any user, one with an ID only by the same user.
      content.Accounts->push_back(account);
    } else if (stored->UserUUID.empty() || stored->UserUUID == account.UserUUID) {
      *stored = account;
    } else {
      // Failing inside the edit leaves both the file and content_ as they were.
      return Fail(
          "an account is already configured with {} using the same shorthand. Please try again with an explicit "
          "`--shorthand=[name]` flag to override this. To forget the previously configured account, please use "
          "`qx account forget {}` to remove the account",
          stored->Email, stored->Shorthand);
    }
    content.LatestSignin = account.Shorthand;
    return true;
  });
}

Status ConfigFile::RemoveAccount(const AccountInformation& account) {
  return change([&](Content& content) -> Result<bool> {
    const AccountInformation* stored = accountWithShorthand(content, account.Shorthand);
    // Removing an unknown account succeeds without writing.
    if (stored == nullptr) return false;
    if (content.LatestSignin == account.Shorthand) content.LatestSignin.clear();
    std::vector<AccountInformation>& accounts = *content.Accounts;
    // The pointer's distance from the start of the vector is the index to erase. A match also
    // proves that Accounts is not null.
    accounts.erase(accounts.begin() + (stored - accounts.data()));
    return true;
  });
}

Status ConfigFile::SetAccountProvisioning(std::string_view shorthand, std::string_view tokenRef, std::string_view url) {
  return change([&](Content& content) -> Result<bool> {
    AccountInformation* stored = accountWithShorthand(content, shorthand);
    // Unlike in RemoveAccount, an unknown shorthand is an error.
    if (stored == nullptr) return Fail("no account found with shorthand {}", shorthand);
    stored->ProvisioningTokenRef = tokenRef;
    stored->ProvisioningURL = url;
    return true;
  });
}

Status ConfigFile::SetDeviceUUID(std::string_view uuid) {
  return change([&](Content& content) -> Result<bool> {
    content.DeviceUUID = uuid;
    return true;
  });
}

Result<std::string> ConfigFile::KeepDeviceUUID(std::string_view uuid) {
  QX_TRY(change([&](Content& content) -> Result<bool> {
    // Checked under the lock on what was just read, so of two processes that each bring a new ID,
    // the second keeps the first one's.
    if (uuid::IsShort(content.DeviceUUID)) return false;
    content.DeviceUUID = uuid;
    return true;
  }));
  // change has refreshed content_ even where nothing was written, so this is the ID on disk.
  return content_.DeviceUUID;
}

Status ConfigFile::SetSystemAuthLatestSignInUser(std::string_view userUUID) {
  return change([&](Content& content) -> Result<bool> {
    content.SystemAuthLatestSignInUser = userUUID;
    return true;
  });
}

Status ConfigFile::SetDismissedSystemAuthPrompt(bool dismissed) {
  return change([&](Content& content) -> Result<bool> {
    content.DismissedSystemAuthPrompt = dismissed;
    return true;
  });
}

// The pointer leads into content, and holds only until its accounts are added to or removed.
AccountInformation* ConfigFile::accountWithShorthand(Content& content, std::string_view shorthand) {
  if (!content.Accounts) return nullptr;
  for (AccountInformation& account : *content.Accounts) {
    if (account.Shorthand == shorthand) return &account;
  }
  return nullptr;
}

Status ConfigFile::change(const std::function<Result<bool>(Content&)>& edit) {
  // Held until this returns, so that it covers the reading, the edit and the write.
  const os::File lock = QX_TRY(safety::LockForUpdate(path_));
  // Another process may have changed the file since this one read it.
  Content content = QX_TRY(read(path_));
  const bool changed = QX_TRY(edit(content));
  // Set even when the edit changed nothing, which brings in what other processes wrote.
  content_ = std::move(content);
  if (!changed) return {};
  // Never in place: this may be the only copy of the user's Secret Keys.
  return safety::OverwriteFile(path_, json::Encode(content_, {.Indent = "\t"}));
}

}  // namespace qx::config
