/*
 * Builds the functions that sign in on behalf of a RefreshableAuthController. For a service
 * account, the token is decoded into credentials, a saved session is taken up if there is one, and
 * the plain credentials refresher is wrapped in one that also prepares and saves each new session.
 */
#include "velmo/auth/refreshers.h"

#include "core/errors/errors.h"
#include "records/credentials/token.h"
#include "state/sessionfile/sessionfile.h"
#include "velmo/device/device.h"
#include "velmo/session/session.h"

namespace qx::auth {
namespace {

using enum errors::ErrorType;
using errors::OrWrap;
using SessionPtr = std::shared_ptr<model::Session>;

// The token holds no expiry of its own, so only the service can tell, and it does not say why.
constexpr std::string_view kTokenRefused =
    "The Torvane service refused the service account token. It may have expired or been revoked.";

Result<model::Device> deviceOf(const credentials::SigninSRPComputedXCredentials& account) {
  // Must come before CurrentDevice, whose result would otherwise still carry the former ID.
  if (!account.DeviceUUID.empty()) QX_TRY(device::ReplaceUUID(account.DeviceUUID));
  return QX_TRY(device::CurrentDevice()).ModelDevice;
}

struct ServiceAccountRefresher {
  SessionRefresher SignIn;
  crypto::SymmetricKey FileKey;
  std::optional<model::ThrottleSecret> ThrottleSecret;

  Result<SessionPtr> operator()(bool force2FA) const {
    // Once a request has reported that a second factor is required, the source keeps passing true,
    // so each further refresh ends here.
    if (force2FA) return Fail("2FA is required to perform this action, but this is not supported for service accounts");
    SessionPtr session = QX_TRY(errors::ExplainRefusal(SignIn(false), kTokenRefused));
    if (ThrottleSecret) QX_TRY(session->GenerateThrottleToken(*ThrottleSecret));
    // A failed write fails the whole refresh, and the new session is not handed out.
    QX_TRY(OrWrap(sessionfile::WriteSessionKeySessionToFile(FileKey, *session, ""), kLogic,
                  "failed to model.WriteSessionToFile"));
    return session;
  }
};

}  // namespace

SessionRefresher NewCredentialsSessionRefresher(
    const std::shared_ptr<const credentials::SigninCredentials>& credentials, const model::Device& device,
    const SigninOptions& options) {
  // Captures copies and a shared pointer, so the refresher may outlive the arguments it was made
  // from.
  return [=](bool force2FA) -> Result<SessionPtr> {
    SigninOptions attempt = options;
    // Replaces whatever the caller's options said, since the source decides this anew for each
    // attempt.
    attempt.Force2FA = force2FA;
    return QX_TRY(SigninWithCredentialsAndHeaders(*credentials, device, attempt)).Session;
  };
}

Result<std::shared_ptr<request::AuthSource>> NewServiceAccountAuthSource(std::string_view token) {
  const auto account = std::make_shared<credentials::SigninSRPComputedXCredentials>(
      QX_TRY(OrWrap(credentials::DecodeSACredentials(token), kValidation, "failed to session.DecodeSACredentials")));

  // A session that cannot be loaded counts as none: the pointer stays null and the first request
  // signs in.
  SessionPtr saved = session::GetExistingSASession(token).value_or(nullptr);
  if (saved && account->ThrottleSecret) QX_TRY(saved->GenerateThrottleToken(*account->ThrottleSecret));

  const model::Device device = QX_TRY(OrWrap(deviceOf(*account), kLogic, "failed to device.CurrentDevice"));
  ServiceAccountRefresher refresher = {
      .SignIn = NewCredentialsSessionRefresher(account, device),
      .FileKey = session::FileKeyFromSAToken(token),
      .ThrottleSecret = account->ThrottleSecret,
  };
  return std::make_shared<RefreshableAuthController>(std::move(saved), account->URL, std::move(refresher));
}

}  // namespace qx::auth
