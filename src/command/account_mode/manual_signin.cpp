#include "command/account_mode/manual_signin.h"

#include <algorithm>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "command/daemon_start.h"
#include "command/http_clients.h"
#include "core/errors/errors.h"
#include "core/settings/settings.h"
#include "core/url/address.h"
#include "records/credentials/credentials.h"
#include "records/model/session.h"
#include "state/ask/line.h"
#include "state/ask/signin.h"
#include "state/config/config.h"
#include "terminal/validator/validator.h"
#include "velmo/auth/signin.h"
#include "velmo/device/device.h"
#include "velmo/device/uuid.h"
#include "velmo/session/session.h"

namespace qx::command {
namespace {

constexpr std::string_view kCouldNotSignIn = "Couldn't sign in. Check your sign-in details then try again.\n";

Error passwordAuthError(std::string_view problem) {
  return Fail("{} To learn how to sign in with an identity provider, visit: {}/cli/sign-in-sso/.", problem,
              settings::kDocumentationURL);
}

bool checkSigninAddress(const url::URL& address) {
  const std::vector<std::string> labels = text::Split(address.Hostname(), ".");
  return labels.size() >= 3 && settings::FindDomain(text::Join(std::span(labels).last(2), ".")) != nullptr;
}

std::string sanitizedEnvVarName(std::string_view text) {
  std::string name;
  for (const char32_t rune : text::ToRunes(text)) name += text::IsAsciiAlnum(rune) ? static_cast<char>(rune) : '_';
  return name;
}

Result<bool> supportsPasswordAuth(std::string_view server, std::string_view email) {
  const auto methods = auth::SupportedMethodsForEmail(server, email);
  if (!methods) return Fail("could not determine supported auth methods: {}", methods.error().Message());
  for (const auto& method : *methods) {
    if (method.Type == "PASSWORD+SK") return true;
    log::Debug("supported auth method: " + method.Type);
  }
  return false;
}

// A script would otherwise register a new device with every fresh home directory.
Status checkDeviceExistsInAutomatedEnvs() {
  if (QX_TRY(device::HasExistingDeviceUUID()) || ask::IsStdinFromTerminal()) return {};
  return Fail("No saved device ID. Set the QX_DEVICE environment variable and try again: 'export QX_DEVICE={}'",
              QX_TRY(device::CreateNewDeviceUUID()));
}

Result<credentials::SigninPasswordCredentials> accountToPasswordCredentials(const config::AccountInformation& account) {
  credentials::SigninPasswordCredentials credentials;
  credentials.SecretKey = QX_TRY(crypto::NewSecretKey(account.SecretKey));
  credentials.URL = account.URL;
  credentials.Email = account.Email;
  credentials.UserUUID = account.UserUUID;
  credentials.DSecret = account.DSecret;
  return credentials;
}

Result<auth::SigninSuccess> signIn(const credentials::SigninPasswordCredentials& credentials) {
  const device::Device device = QX_TRY(device::CurrentDevice());
  return auth::SigninWithCredentialsAndHeaders(
      credentials, device.ModelDevice,
      {.TOTP = ask::ReadTOTP, .Duo = ask::ChooseDuoDeviceAndMethod, .Code = ask::ReadCode});
}

// A key that once worked on this device has been replaced since; any other is just wrong.
Result<auth::SigninSuccess> retryWithNewSecretKey(const qxio::IO& io, config::AccountInformation& account,
                                                  credentials::SigninPasswordCredentials credentials) {
  const auto known = QX_TRY(config::FindAccountByHostAndEmail(account.URL, account.Email));
  if (!known || known->UserUUID.empty()) return Error(std::string(kCouldNotSignIn));

  Ignore(io.Stderr().Write("Your Secret Key has changed. You must enter your new Secret Key to sign in.\n"));
  credentials.SecretKey = QX_TRY(crypto::NewSecretKey(QX_TRY(ask::ReadSecretKey(account.Email, account.URL))));
  auth::SigninSuccess success = QX_TRY(signIn(credentials));
  account.SecretKey = credentials.SecretKey.String();
  return success;
}

Status updateAccountInConfig(config::AccountInformation& account, const auth::SigninSuccess& success) {
  account.URL = success.Credentials.URL;
  account.UserUUID = success.Credentials.UserUUID;
  account.AccountUUID = success.Credentials.AccountUUID;
  if (!success.Credentials.DSecret.empty()) account.DSecret = success.Credentials.DSecret;
  return config::UpdateAccount(account);
}

bool opensSessionOf(const config::AccountInformation& account, std::string_view token) {
  if (token.empty()) return false;
  const auto saved = session::Init(account.Shorthand, token);
  return saved && (*saved)->UserUUID == account.UserUUID;
}

Status outputSessionToken(const qxio::IO& io, const config::AccountInformation& account, std::string_view token,
                          TokenOutput form) {
  if (form == TokenOutput::kRaw) return io.Stdout().Write(token);
  return io.Stdout().Write(QX_TRY(SessionExportLines(account, token)));
}

}  // namespace

Result<config::AccountInformation> PromptAndGetAccountCredentials(AccountDetails given) {
  if (given.Address.empty()) given.Address = QX_TRY(ask::ReadSigninAddress());
  if (given.Email.empty()) given.Email = QX_TRY(ask::ReadEmail(given.Address));

  const url::QxURL address = QX_TRY(url::QxURL::New(given.Address));
  if (!checkSigninAddress(address)) return Fail("Can't sign in. Enter your full sign-in address.");
  const std::string server = "https://" + address.Host;
  // The cause, such as a certificate that names another host, is often what the user has to mend.
  if (const auto reply = CompressionDisabledHTTPClient().Get(server); !reply) {
    return Fail(
        "Couldn't connect to the sign-in address you provided. Check the address and your network connection, then "
        "try again. {}",
        reply.error());
  }

  if (const Status valid = validator::InspectEmail(given.Email); !valid) {
    return validator::Error("<email_address>", given.Email, valid.error());
  }
  if (!QX_TRY(supportsPasswordAuth(server, given.Email))) {
    return passwordAuthError("This account doesn't support password authentication.");
  }

  if (given.SecretKey.empty()) given.SecretKey = QX_TRY(ask::ReadSecretKey(given.Email, server));
  if (given.Shorthand.empty()) given.Shorthand = sanitizedEnvVarName(address.Shorthand());
  return config::AccountInformation{
      .Shorthand = given.Shorthand, .URL = server, .Email = given.Email, .SecretKey = given.SecretKey};
}

Result<std::shared_ptr<model::Session>> SignIntoAccount(const qxio::IO& io, config::AccountInformation& account) {
  auto credentials = QX_TRY(accountToPasswordCredentials(account));
  credentials.Password = crypto::SecretBytes::Take(QX_TRY(ask::ReadPassword(account.Email, account.URL)));
  QX_TRY(checkDeviceExistsInAutomatedEnvs());

  Result<auth::SigninSuccess> attempt = signIn(credentials);
  if (errors::Is(attempt, errors::kPasswordAuthNotAllowed)) {
    return passwordAuthError("This account no longer supports password authentication.");
  }
  if (!attempt && attempt.error().Is(auth::ErrIncorrectSecretKey)) {
    attempt = retryWithNewSecretKey(io, account, credentials);
  }
  // Refused here, the password, the e-mail address or the Secret Key is wrong: no session has lapsed.
  const auth::SigninSuccess success = QX_TRY(errors::ExplainRefusal(std::move(attempt), kCouldNotSignIn));
  QX_TRY(updateAccountInConfig(account, success));
  return success.Session;
}

Status SignInToAccountAndReturnSession(const qxio::IO& io, config::AccountInformation account, std::string_view token,
                                       TokenOutput form) {
  if (opensSessionOf(account, token)) return outputSessionToken(io, account, token, form);

  const auto signedIn = QX_TRY(SignIntoAccount(io, account));
  const std::string newToken = QX_TRY(session::WriteSessionToFile(account, *signedIn));
  StartCacheDaemon(io, DaemonStarter::kSignIn);
  return outputSessionToken(io, account, newToken, form);
}

Result<std::string> SessionExportLines(const config::AccountInformation& account, std::string_view token) {
  // The shell runs these lines, so nothing in them may end the variable's name or the comment early.
  if (account.UserUUID.empty() || !std::ranges::all_of(account.UserUUID, text::IsAsciiAlnum)) {
    return Fail("the user ID {} can't be part of an environment variable's name", Quote(account.UserUUID));
  }
  std::string shorthand = account.Shorthand;
  std::erase_if(shorthand, [](char c) { return c == '\n' || c == '\r'; });
  return fmt::format(R"(export QX_SESSION_{}="{}"
# This command is meant to be used with your shell's eval function.
# Run 'eval $(qx signin --account {})' to sign in to your Torvane account.
# Use the --raw flag to only output the session token.
)",
                     account.UserUUID, token, shorthand);
}

}  // namespace qx::command
