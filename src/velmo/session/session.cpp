#include "velmo/session/session.h"

#include <algorithm>

#include "base/encoding/encoding.h"
#include "base/os/env.h"
#include "base/text/strings.h"
#include "security/crypto/primitives.h"
#include "state/config/config.h"
#include "state/sessionfile/sessionfile.h"

namespace qx::session {
namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kTokenSize = 43;

bool isSessionToken(std::string_view token) {
  return token.size() == kTokenSize &&
         std::all_of(token.begin(), token.end(), [](char c) { return text::IsAsciiAlnum(c) || c == '-' || c == '_'; });
}

crypto::SymmetricKey fileKey(const crypto::SecretBytes& rawKey) {
  return crypto::ImportRawSymmetricKey(rawKey, base64::RawURLEncode(crypto::SHA1(rawKey)));
}

Result<std::string> getTokenFromEnv(std::string_view filter) {
  const config::AccountInformation account = QX_TRY(AccountMatching(filter));
  for (const std::string& name : {account.UserUUID, account.Shorthand}) {
    std::string token = os::Getenv("QX_SESSION_" + name);
    if (isSessionToken(token)) return token;
  }
  return Fail("session token not set in environment");
}

}  // namespace

Result<config::AccountInformation> AccountMatching(std::string_view accountFilter) {
  std::string filter(accountFilter);
  if (filter.empty()) filter = QX_TRY(config::LastSignedInAccountName());
  const auto accounts = QX_TRY(config::ListAccounts(filter));
  if (accounts.empty()) return ErrAccountNotFound;
  if (accounts.size() > 1) return ErrMultipleAccounts;
  return accounts[0];
}

Result<crypto::SymmetricKey> FindSessionKey(std::string_view accountFilter, std::string_view token) {
  std::string found(token);
  if (found.empty()) found = QX_TRY(getTokenFromEnv(accountFilter));
  if (!isSessionToken(found)) return Fail("Invalid session token");
  return fileKey(crypto::SecretBytes::Take(QX_TRY(base64::RawURLDecode(found))));
}

Result<std::shared_ptr<model::Session>> Init(std::string_view accountFilter, std::string_view token) {
  auto session = QX_TRY(sessionfile::ReadSessionKeySession(QX_TRY(FindSessionKey(accountFilter, token))));
  QX_TRY(sessionfile::DeleteExpiredSessionFiles());
  return session;
}

Result<std::string> WriteSessionToFile(const config::AccountInformation& account, const model::Session& session) {
  const crypto::SymmetricKey key = fileKey(crypto::SecretBytes::Random(kKeySize));
  QX_TRY(sessionfile::WriteSessionKeySessionToFile(key, session, account.Shorthand));
  return base64::RawURLEncode(key.Key);
}

Result<std::string> GetAccountShorthand(const crypto::SymmetricKey& key) {
  return sessionfile::GetAccountShorthandForSessionKey(key);
}

Result<config::AccountInformation> GetAccountInformation(const crypto::SymmetricKey& key) {
  const std::string shorthand = QX_TRY(GetAccountShorthand(key));
  const auto accounts = QX_TRY(config::ListAccounts(shorthand));
  if (accounts.empty()) return Fail("no account found with shorthand {}", Quote(shorthand));
  if (accounts.size() > 1) return Fail("multiple accounts found with same shorthand");
  return accounts[0];
}

Status DeleteSessionFile(const crypto::SymmetricKey& key) { return sessionfile::DeleteSessionFile(key); }

bool HasActiveSessionFileForAccount(const config::AccountInformation& account) {
  return sessionfile::HasActiveSessionFileForAccount(account.Shorthand);
}

crypto::SymmetricKey FileKeyFromSAToken(std::string_view token) {
  return fileKey(crypto::SecretBytes::Take(crypto::SHA256(token)));
}

Result<std::shared_ptr<model::Session>> GetExistingSASession(std::string_view token) {
  if (token.empty()) return Fail("token is empty");
  return sessionfile::ReadSessionKeySession(FileKeyFromSAToken(token));
}

}  // namespace qx::session
