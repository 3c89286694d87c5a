#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "security/crypto/symmetric_key.h"
#include "state/config/account.h"

namespace qx::model {
class Session;
}

// Session tokens. A token is the key of a saved session's file, and the hash of that key is the file's name, so the
// token alone finds and opens the session, and nothing on disk does.
namespace qx::session {

inline constexpr Sentinel ErrAccountNotFound{
    "The account details you entered aren't saved on this device. Use `qx signin` to sign in to an account."};
inline constexpr Sentinel ErrMultipleAccounts{"Multiple accounts found matching the given filter."};

// The one account that matches the filter; an empty filter stands for the latest sign-in.
Result<config::AccountInformation> AccountMatching(std::string_view accountFilter);

// The key of the given token, whatever the filter says. Without a token, that of the QX_SESSION_ variable of the
// account that AccountMatching finds.
Result<crypto::SymmetricKey> FindSessionKey(std::string_view accountFilter, std::string_view token);

// The session that FindSessionKey opens. Also clears expired session files away.
Result<std::shared_ptr<model::Session>> Init(std::string_view accountFilter, std::string_view token);

// Saves the session under a new key, and gives its token.
Result<std::string> WriteSessionToFile(const config::AccountInformation& account, const model::Session& session);

// Whose session the key's file holds.
Result<std::string> GetAccountShorthand(const crypto::SymmetricKey& key);
Result<config::AccountInformation> GetAccountInformation(const crypto::SymmetricKey& key);

Status DeleteSessionFile(const crypto::SymmetricKey& key);
bool HasActiveSessionFileForAccount(const config::AccountInformation& account);

// A service account's session is saved under a key derived from its token.
crypto::SymmetricKey FileKeyFromSAToken(std::string_view token);
Result<std::shared_ptr<model::Session>> GetExistingSASession(std::string_view token);

}  // namespace qx::session
