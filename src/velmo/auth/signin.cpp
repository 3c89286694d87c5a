/*
 * Turns credentials into a session whose key both sides have proved. SigninFlow looks up the
 * account, follows a move, settles the state of the device, runs the SRP exchange, checks the
 * other side and, where asked, passes on to AnswerSecondFactor. Each lookup replaces start_, and
 * account_ gathers the current address and the results, so later steps depend on the order of the
 * earlier ones. Requests before the key exchange is done go through sendPlain, later ones through
 * a client for the new session.
 */
#include "velmo/auth/signin.h"

#include "core/errors/errors.h"
#include "records/constraints/email.h"
#include "security/crypto/primitives.h"
#include "velmo/api/keysets.h"
#include "velmo/auth/mfa.h"
#include "velmo/auth/static_source.h"
#include "velmo/endpoint/auth.h"

namespace qx::auth {
namespace {

using enum errors::ErrorType;
using errors::OrWrap;

constexpr std::string_view kLookupFailed = "failed to auth.LookupAuth";

// A call from before there is a session key. The name is that of its route, for the error.
Status sendPlain(std::string_view name, endpoint::Endpoint route, std::string_view serverURL,
                 std::string_view sessionID, request::Out out = {}) {
  request::Request call = QX_TRY(OrWrap(std::move(route).RequestWithoutMAC(serverURL, sessionID), kNetwork,
                                        fmt::format("failed to endpoint.{}", name)));
  return OrWrap(call.DoUnencrypted(out), kNetwork, "failed to request.DoUnencrypted");
}

// Good for one attempt: Run changes both start_ and account_, and the credentials, device and
// options are only borrowed.
class SigninFlow {
 public:
  SigninFlow(const credentials::SigninCredentials& credentials, const model::Device& device,
             const SigninOptions& options)
      : credentials_(credentials),
        device_(device),
        options_(options),
        account_{.URL = credentials.URL, .Email = credentials.Email, .SecretKey = credentials.SecretKey} {}

  Result<SigninSuccess> Run() {
    QX_TRY(OrWrap(constraints::InspectEmail(credentials_.Email), kServer,
                  "failed to validator.InspectEmailAndReturnValidEmail"));
    QX_TRY(OrWrap(lookUp(), kAuthentication, kLookupFailed));
    QX_TRY(followMoves());
    QX_TRY(registerDevice());
    QX_TRY(reauthorizeDevice());

    // Waits until the device steps are over, because each of them may look up again and so replace
    // the session ID and the key derivation parameters that SRP starts from.
    crypto::SRP srp = QX_TRY(newSRPClient());
    // Still lacks its master unlock key and UUIDs. The client shares this object, and the fields
    // are filled in below once the identity is checked.
    const auto session =
        std::make_shared<model::Session>(account_.URL, start_.SessionID, QX_TRY(agreeOnKey(srp)), std::nullopt, "", "");
    const api::Client client(NewStaticSessionAuthController(session), *options_.Clock);
    const auto verified = QX_TRY(OrWrap(verify(client), kAuthentication, "failed to auth.SRPVerifyWithHeaders"));
    // Comes before the second factor, so that no code or device proof goes to a server that has
    // not shown that it knows the key.
    QX_TRY(checkIdentity(verified));
    // Without a demand for a second factor, DSecret stays empty.
    if (verified.MFA) account_.DSecret = QX_TRY(AnswerSecondFactor(verified, session, credentials_, device_, options_));

    // Fetches the keysets over the new session, so it follows the second factor.
    session->MUK = QX_TRY(masterUnlockKey(client));
    session->UserUUID = account_.UserUUID = verified.UserUUID;
    session->AccountUUID = account_.AccountUUID = verified.AccountUUID;
    return SigninSuccess{account_, session, srp.ComputedX()};
  }

 private:
  // Always with the e-mail address of the credentials: the keys are derived from it.
  Status lookUp() {
    const model::StartAuthRequest body = {
        .Email = credentials_.Email,
        .SKFormat = credentials_.SecretKey.Format(),
        .SKID = credentials_.SecretKey.UUID(),
        .DeviceUUID = device_.UUID,
        .UserUUID = credentials_.UserUUID,
    };
    // Sent to account_.URL, which may have moved since the last lookup, and overwrites start_ with
    // the reply.
    return sendPlain("LookupAuth", endpoint::LookupAuth(body), account_.URL, "", &start_);
  }

  // The e-mail move is handled first, and the host is then judged by the reply to the new lookup.
  // An account with both moves takes three lookups: the one in Run, one after the e-mail and one
  // after the host. A further move named in the last reply is not followed.
  Status followMoves() {
    if (!start_.NewEmail.empty()) {
      account_.Email = start_.NewEmail;
      QX_TRY(OrWrap(lookUp(), kNetwork, kLookupFailed));
    }
    if (start_.NewHost.empty() && start_.NewDomain.empty()) return {};
    // A new host takes precedence when the reply names both a host and a domain.
    account_.URL = start_.NewHost.empty() ? model::TransformServerURLWithNewDomain(account_.URL, start_.NewDomain)
                                          : model::TransformServerURLWithNewHost(account_.URL, start_.NewHost);
    return OrWrap(lookUp(), kNetwork, kLookupFailed);
  }

  Status registerDevice() {
    if (start_.Status() != model::LookupStatus::kDeviceNotRegistered) return {};
    QX_TRY(OrWrap(sendPlain("RegisterDevice", endpoint::RegisterDevice(device_), account_.URL, start_.SessionID),
                  kNetwork, "failed to auth.RegisterDevice"));
    // The registration used the session ID of the earlier lookup; this one brings a fresh reply
    // for the steps that follow. If the device is still unknown, the sign-in fails rather than
    // trying again.
    QX_TRY(OrWrap(lookUp(), kNetwork, kLookupFailed));
    if (start_.Status() != model::LookupStatus::kDeviceNotRegistered) return {};
    return errors::WrapError(std::nullopt, kAuthentication, fmt::format("Cannot register device {}", device_.Name));
  }

  // Runs after registerDevice and judges the latest reply, which may be the one that followed a
  // registration. A device that is still reported as deleted after one attempt ends the sign-in.
  Status reauthorizeDevice() {
    if (start_.Status() != model::LookupStatus::kDeviceDeleted) return {};
    QX_TRY(OrWrap(
        sendPlain("ReauthorizeDevice", endpoint::ReauthorizeDevice(device_.UUID), account_.URL, start_.SessionID),
        kAuthentication, "failed to auth.ReauthorizeDevice"));
    QX_TRY(lookUp());
    if (start_.Status() != model::LookupStatus::kDeviceDeleted) return {};
    return Fail("Device {} has been removed", device_.Name);
  }

  Result<crypto::SRP> newSRPClient() const {
    // Checked before CreateSRPClient is given the parameters. Exactly 5,000,000 iterations pass
    // and 5,000,001 fail; a reply without parameters skips this test and is left to the
    // compatibility check.
    if (start_.UserAuth && start_.UserAuth->Iterations > kMaxSigninIterations) {
      return Fail("the server asks for {} PBKDF2 iterations, more than the {} that a sign-in may take",
                  start_.UserAuth->Iterations, kMaxSigninIterations);
    }
    if (!credentials_.IsCompatibleWithUserAuth(start_.UserAuth)) {
      return Fail("Signin credentials are not compatible with the provided user auth from server");
    }
    // Catches a wrong Secret Key by its ID before the exchange, where the error can still name the
    // cause.
    if (start_.AccountKeyUUID != credentials_.SecretKey.UUID()) return ErrIncorrectSecretKey;
    return OrWrap(credentials_.CreateSRPClient(start_.UserAuth, start_.SessionID), kValidation,
                  "failed to signin.CreateSRPClient");
  }

  Result<crypto::SecretBytes> agreeOnKey(crypto::SRP& srp) const {
    model::SRPResponse reply;
    QX_TRY(
        OrWrap(sendPlain("Auth", endpoint::Auth(start_.SessionID, srp.HexA()), account_.URL, start_.SessionID, &reply),
               kNetwork, "failed to auth.PerformSRPExchange"));
    // The server's public value has to be set before the key can be derived from it.
    QX_TRY(OrWrap(srp.SetB(reply.UserB), kNetwork, "failed to srp.SetB"));
    return OrWrap(srp.SessionRawKey(), kNetwork, "failed to srp.SessionRawKey");
  }

  // The first sealed call. Each side proves that it arrived at the session key by being understood.
  Result<model::VerifyAuthResponse> verify(const api::Client& client) const {
    // The client's hash comes from start_, which must therefore still be the reply that the SRP
    // client was built from.
    const model::VerifyAuthRequest body = {start_.SessionID, start_.ClientVerifyHash(), device_.Descriptor(), device_};
    request::Request call =
        QX_TRY(OrWrap(client.Bind(endpoint::VerifyAuth(body)), kNetwork, "failed to endpoint.VerifyAuth"));
    model::VerifyAuthResponse reply;
    QX_TRY(OrWrap(call.DoEncryptedWithHeaders(&reply, options_.Headers), kNetwork,
                  "failed to request.DoEncryptedWithHeaders"));
    return reply;
  }

  Status checkIdentity(const model::VerifyAuthResponse& verified) const {
    // The server has to return the hash that start_ yields here; the comparison takes constant
    // time so that its duration does not show where the two differ.
    if (!crypto::ConstantTimeEqual(verified.ServerVerifyHash, start_.ServerVerifyHash())) {
      return Fail("Login failed. Verify your email address and Secret Key.");
    }
    // Credentials without a user UUID accept whichever user the service names; with one, a
    // different user fails even if the key exchange succeeded.
    if (!credentials_.UserUUID.empty() && credentials_.UserUUID != verified.UserUUID) {
      return Fail("Login failed. Signed in account doesn't match original account.");
    }
    return {};
  }

  // The credentials derive the key with the help of the account's encrypted keysets, so this needs
  // a session that the service already accepts.
  Result<crypto::MUK> masterUnlockKey(const api::Client& client) const {
    const auto keysets =
        QX_TRY(OrWrap(api::KeysetController(client).AllEncrypted(), kNetwork, "failed to keysetsAPI.GetAllEncrypted"));
    return OrWrap(credentials_.ComputeMasterUnlockKey(keysets), kValidation, "failed to signin.ComputeMasterUnlockKey");
  }

  const credentials::SigninCredentials& credentials_;
  const model::Device& device_;
  const SigninOptions& options_;

  SigninOutputCredentials account_;
  model::GetAuthResponse start_;  // the latest lookup's reply
};

}  // namespace

Result<SigninSuccess> SigninWithCredentialsAndHeaders(const credentials::SigninCredentials& credentials,
                                                      const model::Device& device, const SigninOptions& options) {
  return SigninFlow(credentials, device, options).Run();
}

// Needs neither credentials nor a session, so the session ID is left empty, as in a first lookup.
Result<std::vector<model::AuthMethod>> SupportedMethodsForEmail(std::string_view serverURL, std::string_view email) {
  model::AuthMethodsResponse reply;
  QX_TRY(sendPlain("AuthMethods", endpoint::AuthMethods({.Email = std::string(email)}), serverURL, "", &reply));
  return std::move(reply.AuthMethods);
}

}  // namespace qx::auth
