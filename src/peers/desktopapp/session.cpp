/*
 * Turns the account details received from the desktop app into a session. OpenSession checks the
 * details, then either signs in with the secrets they contain or asks the app for a delegated
 * session, and writes the result to the session file. StoredSession reads that file back with the
 * same user UUID and the same MUK, without a connection to the app.
 */
#include "peers/desktopapp/session.h"

#include "base/encoding/encoding.h"
#include "peers/desktopapp/desktopapp.h"
#include "records/constraints/validator.h"
#include "state/ask/signin.h"
#include "state/sessionfile/sessionfile.h"
#include "velmo/auth/signin.h"
#include "velmo/device/device.h"

namespace qx::desktopapp {
namespace {

using SessionPtr = std::shared_ptr<model::Session>;

Result<crypto::SecretBytes> decodeJWK(const proto::JWK& key) {
  // The key material is optional in a JWK, so it must be checked before it is dereferenced.
  if (!key.K) return Fail("missing key");
  return crypto::SecretBytes::Take(QX_TRY(base64::RawURLDecode(*key.K)));
}

Status validate(const auto& record) {
  constraints::Validator validator;
  if (!validator.Validate(record)) return Error(validator.String());
  return {};
}

credentials::DSecretProxy deviceSecretProxy(ipc::Connection& app, const std::string& accountUUID) {
  // Holds the connection by reference and the UUID by copy. The connection must therefore outlive
  // the returned function, which calls the app only when it is run.
  return [&app, accountUUID](std::string_view sessionID) -> Result<credentials::DSecretProxyResult> {
    const proto::NmDSecretProxyResponse proof = QX_TRY(app.RequestDSecretProxy(accountUUID, sessionID));
    return credentials::DSecretProxyResult{.DeviceUUID = proof.DeviceUUID, .DSecretHMAC = proof.DSecretHMAC};
  };
}

Result<SessionPtr> signInWithoutPassword(const proto::NmFullAccountDetails& account, std::string_view muk,
                                         const model::Device& device, credentials::DSecretProxy proxy) {
  credentials::SigninSRPComputedXCredentials computed;
  computed.URL = account.Details.SignInAddress;
  computed.Email = account.Details.Email;
  computed.UserUUID = account.Details.UserUUID;
  // SecretKey and SRPX are dereferenced unchecked here and below; OpenSession calls this function
  // only when both are set.
  computed.SecretKey = QX_TRY(crypto::NewSecretKey(*account.SecretKey), "decoding secret key");
  computed.SRPComputedX.HexX = *account.SRPX;
  // The credentials take the MUK as hex text, so 32 raw bytes become 64 characters.
  computed.HexMUK = hex::Encode(muk);

  const credentials::SystemAuthCredentials credentials(std::move(computed), std::move(proxy));
  const auth::SigninOptions prompts{.TOTP = ask::ReadTOTP, .Duo = ask::ChooseDuoDeviceAndMethod, .Code = ask::ReadCode};
  return QX_TRY(auth::SigninWithCredentialsAndHeaders(credentials, device, prompts)).Session;
}

Result<SessionPtr> borrowSession(ipc::Connection& app, const proto::NmAccountDetails& account, std::string_view muk,
                                 const model::Device& device) {
  const Result<proto::NmDelegatedSession> delegated = app.RequestDelegatedSession(account.AccountUUID, device);
  if (!delegated) return Fail("RequestDelegatedSession: {}", delegated.error().Message());
  // The reply is checked before its session ID and key are used, just as OpenSession checks the
  // account.
  QX_TRY(validate(*delegated), "corrupt delegated response from desktop app");
  crypto::SecretBytes key = QX_TRY(decodeJWK(delegated->SessionKey), "cannot decode session key");
  return std::make_shared<model::Session>(account.SignInAddress, delegated->SessionID, std::move(key),
                                          crypto::MUKFromRawBytes(muk), account.AccountUUID, account.UserUUID);
}

}  // namespace

Result<SessionPtr> OpenSession(ipc::Connection& app, const proto::NmFullAccountDetails& account, bool force2FA) {
  QX_TRY(validate(account), "corrupt response from desktop app");
  const model::Device device = QX_TRY(device::CurrentDevice(), "could not get device").ModelDevice;
  const crypto::SecretBytes muk = QX_TRY(decodeJWK(account.MUK));

  SessionPtr session;
  // Both values are needed to sign in. An account with a SecretKey but no SRPX takes the other
  // branch and borrows a session.
  if (account.SecretKey && account.SRPX) {
    // An empty proxy means that the app is never asked for a device secret proof during this
    // sign-in.
    const auto proxy = force2FA ? nullptr : deviceSecretProxy(app, account.Details.AccountUUID);
    session = QX_TRY(signInWithoutPassword(account, muk, device, proxy));
  } else {
    session = QX_TRY(borrowSession(app, account.Details, muk, device));
  }
  // If the write fails, the caller gets the error and not the session, even though the session is
  // already open.
  QX_TRY(sessionfile::WriteSystemAuthSessionToFile(account.Details.UserUUID, *session, muk));
  return session;
}

Result<SessionPtr> StoredSession(const proto::NmFullAccountDetails& account) {
  // A MUK that cannot be decoded fails with its own error. Only a failure to read the stored
  // session becomes ErrNotSignedIn.
  const crypto::SecretBytes muk = QX_TRY(decodeJWK(account.MUK));
  Result<SessionPtr> session = sessionfile::ReadSystemAuthSession(account.Details.UserUUID, muk);
  if (!session) return ErrNotSignedIn(session.error());
  return session;
}

}  // namespace qx::desktopapp
