/*
 * Answers a demand for a second factor and computes the proof that a device secret is held.
 * AnswerSecondFactor picks one factor by a fixed order and leaves it to SecondFactors, which gets
 * the answer from a proxy, a stored secret or a prompt. Those answers go out through submit,
 * except for Duo, which starts a transaction and polls for its outcome. The session is shared with
 * the running sign-in, so its request counter has to stay in step with what is sent here.
 */
#include "velmo/auth/mfa.h"

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "core/errors/errors.h"
#include "security/crypto/primitives.h"
#include "velmo/api/client.h"
#include "velmo/auth/static_source.h"
#include "velmo/endpoint/auth.h"

namespace qx::auth {
namespace {

using enum errors::ErrorType;
using errors::OrWrap;

constexpr uint8_t kDefaultTOTPDigits = 6;
// With the one-second sleep after each check, an unanswered prompt is given up after about 30
// seconds plus the time that the requests take.
constexpr int kMaxDuoChecks = 30;
// Counts decoded bytes, not characters: 16 bytes take 26 characters in unpadded base32 and 22 in
// unpadded base64.
constexpr size_t kMinDSHMACInputSize = 16;
// Six bytes are 48 bits, which base64 writes as exactly eight characters without padding.
constexpr size_t kDSHMACSize = 6;

constexpr Sentinel ErrNoPrompt{"This Torvane application does not support multi-factor authentication"};

// Tells the user what a refusal means at this point.
Result<std::string> refusalAs(const Sentinel& meaning, Result<std::string> result) {
  // Any other error keeps its own text and type, and a success passes through untouched.
  if (errors::Is(result, errors::kUnauthorized) || errors::Is(result, errors::kForbidden)) return meaning;
  return result;
}

// Each factor gives the new device secret, if it earns one.
class SecondFactors {
 public:
  SecondFactors(std::shared_ptr<model::Session> session, const model::Device& device, const SigninOptions& options)
      : session_(std::move(session)), device_(device), options_(options) {}

  // The proxy gets only the session's UUID and gives back a finished HMAC, so the device secret
  // itself does not pass through here.
  Result<std::string> DSecretProxy(const credentials::DSecretProxy& proxy) const {
    const Result<credentials::DSecretProxyResult> proof = proxy(session_->UUID);
    if (!proof.ok()) return Fail("cannot verify device: {}", proof.error().Message());
    QX_TRY(submit({.DSecretProxy = model::DSecretProxyRequest{proof->DSecretHMAC, proof->DeviceUUID}}));
    // Empty although submit may have returned a secret: the caller reads a non-empty string as a
    // new secret to keep.
    return "";
  }

  Result<std::string> DSecret(std::string_view secret) const {
    std::string proof = QX_TRY(ComputeDSHMAC(session_->UUID, secret));
    QX_TRY(submit({.DSecret = model::DSecretRequest{std::move(proof)}}));
    return "";
  }

  Result<std::string> TOTP(const model::TOTPResponse& offer) const {
    if (!options_.TOTP) return ErrNoPrompt;
    // An offer that leaves the digits at zero means the default, and the prompt is told the number
    // that is then enforced.
    const uint8_t digits = offer.Digits != 0 ? offer.Digits : kDefaultTOTPDigits;
    std::string code = QX_TRY(options_.TOTP(digits));
    // Lets a code be typed in groups: "123 456" becomes "123456" and passes the check for six
    // digits, while "123 45" leaves five and fails before anything is sent.
    std::erase_if(code, [](char c) { return !text::IsDigit(c); });
    if (code.size() != digits) return Fail("incorrect One-Time Password length. expected {}", digits);
    return submit({.TOTP = model::TOTPRequest{code}});
  }

  Result<std::string> Code(const model::CodeResponse& offer) const {
    if (!options_.Code) return ErrNoPrompt;
    if (offer.Methods.empty()) return Fail("code info missing in auth response");
    // Takes the first method on offer. The code has to be requested before the prompt, because the
    // reply supplies the length and method that the prompt is given.
    const Result<model::SendMFACodeResponse> sent = requestCode(offer.Methods.front());
    if (!sent.ok()) return Fail("failed to request server to sent two-factor authentication code");
    const std::string code = QX_TRY(options_.Code(sent->Length, sent->Method));
    if (code.size() != sent->Length) {
      return Fail("incorrect Authentication Code length: expected {} characters", sent->Length);
    }
    return submit({.Code = model::CodeRequest{code}});
  }

  Result<std::string> Duo(const model::DuoResponse& offer) const {
    if (!options_.Duo) return Fail("This Torvane application does not support Duo authentication");
    if (!offer.Preauth) return Fail("Duo info missing in auth response");
    const model::DuoPreauthResponse& preauth = offer.Preauth->Response;
    // "enroll" and "deny" are final, so the user is not prompted; any other result goes on to the
    // choice of a device.
    if (preauth.Result == "enroll") return Fail("{}: {}", preauth.StatusMessage, preauth.EnrollPortalURL);
    if (preauth.Result == "deny") return Error(preauth.StatusMessage);

    const auto choice = QX_TRY(OrWrap(options_.Duo(preauth.Devices), kAuthentication, "failed to duoMFA"));
    const auto started = QX_TRY(
        OrWrap(clientOf(session_).Send<model::DuoNativeResponse>(endpoint::Duo({choice.DeviceID, choice.Method})),
               kAuthentication, "failed to auth.DuoAuth"));
    // Only a refusal while polling means that the login was denied. One while starting the
    // transaction keeps its own error, which is why AnswerSecondFactor does not translate Duo's
    // result again.
    return refusalAs(ErrLoginRequestDenied, awaitDuo(started.TxID));
  }

 private:
  api::Client clientOf(std::shared_ptr<model::Session> session) const {
    return api::Client(NewStaticSessionAuthController(std::move(session)), *options_.Clock);
  }

  // Fills in the fields common to all answers, then sends from a second session object with the
  // same ID and key.
  Result<std::string> submit(model::VerifyMFARequest answer) const {
    answer.SessionID = session_->UUID;
    answer.Client = device_.Descriptor();
    answer.Device = device_;
    auto twin =
        std::make_shared<model::Session>(session_->RawURL, session_->UUID, session_->RawKey, std::nullopt, "", "");
    // The sign-in session's counter continues, both ways: counted afresh from the twin's creation, its first ID could
    // repeat the one that the SRP verification sent a moment before, which the service refuses.
    twin->ContinueRequestIDs(*session_);
    // Held as a Result and unwrapped only after the counter is copied back, so that a refused
    // answer also advances the counter of the sign-in session.
    Result<model::MFAVerifyResponse> verified = clientOf(twin).Send<model::MFAVerifyResponse>(endpoint::MFA(answer));
    session_->ContinueRequestIDs(*twin);
    return QX_TRY(std::move(verified)).DSecret;
  }

  Result<model::SendMFACodeResponse> requestCode(const std::string& method) const {
    request::Request call = QX_TRY(clientOf(session_).Bind(endpoint::SendMFACode({method})));
    model::SendMFACodeResponse reply;
    QX_TRY(call.DoUnencrypted(&reply));
    return reply;
  }

  // Only "allow" ends the wait with success. An error from the service ends it at once, and any
  // other result counts as still pending.
  Result<std::string> awaitDuo(const std::string& transactionID) const {
    const model::VerifyDuoNativeRequest body = {session_->UUID, transactionID, device_.Descriptor(), device_};
    for (int check = 0; check < kMaxDuoChecks; ++check) {
      const auto reply = QX_TRY(clientOf(session_).Send<model::CheckDuoNativeResponse>(endpoint::CheckDuo(body)));
      if (reply.Result == "allow") return reply.DSecret;
      options_.Clock->Sleep(1s);
    }
    return Fail("Duo request timed out");
  }

  const std::shared_ptr<model::Session> session_;
  // Borrowed from the caller, like the options, so this object must not outlive the call to
  // AnswerSecondFactor.
  const model::Device& device_;
  const SigninOptions& options_;
};

}  // namespace

Result<std::string> AnswerSecondFactor(const model::VerifyAuthResponse& offer, std::shared_ptr<model::Session> session,
                                       const credentials::SigninCredentials& credentials, const model::Device& device,
                                       const SigninOptions& options) {
  const SecondFactors answer(std::move(session), device, options);
  const credentials::DSecretProxy proxy = credentials.DSecretProxy();
  // With Force2FA the stored secret counts as absent, so the second branch below is passed over.
  const std::string secret = options.Force2FA ? "" : credentials.GetDSecret();
  const Sentinel& wrong = ErrIncorrectAuthenticationCode;

  // The first branch that applies decides: when its factor fails, the error is returned and no
  // other factor is tried.
  if (offer.SupportsDSecretProxyMFA() && proxy) return refusalAs(wrong, answer.DSecretProxy(proxy));
  if (offer.SupportsDSecretMFA() && !secret.empty()) return refusalAs(wrong, answer.DSecret(secret));
  if (offer.SupportsTOTPMFA()) return refusalAs(wrong, answer.TOTP(*offer.MFA->TOTP));
  if (offer.SupportsCodeMFA()) return refusalAs(wrong, answer.Code(*offer.MFA->Code));
  if (offer.SupportsDuoMFA()) return answer.Duo(*offer.MFA->Duo);
  // Also reached when a device secret was the only factor on offer and none is held.
  return offer.MustEnableMFA() ? ErrMFANotEnabled : ErrMFATypeNotSupported;
}

// The decoded secret is the HMAC key and the decoded session ID the message, so a proof for one
// session does not fit another.
Result<std::string> ComputeDSHMAC(std::string_view sessionID, std::string_view deviceSecret) {
  const std::string rawID = QX_TRY(base32::RelaxedBase32DecodeString(sessionID));
  if (rawID.size() < kMinDSHMACInputSize) return Fail("ComputeDSHMAC failed, raw session ID is less than 16 bytes");
  const auto key = crypto::SecretBytes::Take(QX_TRY(base64::RelaxedBase64URLDecodeString(deviceSecret)));
  if (key.size() < kMinDSHMACInputSize) return Fail("ComputeDSHMAC failed, raw dsecret is less than 16 bytes");
  // The MAC is cut to its first six bytes before encoding.
  return base64::RawURLEncode(crypto::HMACSHA256(key, rawID).substr(0, kDSHMACSize));
}

}  // namespace qx::auth
