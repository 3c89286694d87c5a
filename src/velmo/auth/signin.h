#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/time/time.h"
#include "platform/http/message.h"
#include "records/credentials/credentials.h"
#include "records/model/device.h"
#include "records/model/mfa.h"
#include "records/model/session.h"
#include "records/model/signin.h"

namespace qx::auth {

// The most PBKDF2 iterations that the start of a sign-in may ask for. That reply is not yet authenticated, so anyone
// who answers for a mistyped or hostile address could otherwise keep the processor busy for minutes. The service asks
// for 100,000.
inline constexpr uint32_t kMaxSigninIterations = 5'000'000;

inline constexpr Sentinel ErrIncorrectSecretKey{"Incorrect Secret Key"};
inline constexpr Sentinel ErrIncorrectAuthenticationCode{"Incorrect Authentication Code"};
inline constexpr Sentinel ErrLoginRequestDenied{"Login Request Denied"};
inline constexpr Sentinel ErrMFANotEnabled{"MFA Required But Not Enabled"};
inline constexpr Sentinel ErrMFATypeNotSupported{"MFA Type Not Supported"};

using SigninMFATOTPFunc = std::function<Result<std::string>(uint8_t digits)>;
using SigninMFACodeFunc = std::function<Result<std::string>(uint8_t length, std::string_view method)>;
using SigninMFADuoFunc = std::function<Result<model::DuoDeviceMethod>(const std::vector<model::DuoDevice>& devices)>;

struct SigninOptions {
  // Sign-in fails when the service wants a factor for which there is no prompt.
  SigninMFATOTPFunc TOTP;
  SigninMFADuoFunc Duo;
  SigninMFACodeFunc Code;

  bool Force2FA = false;  // holds the stored device secret back
  http::Headers Headers;  // for the verification request only
  time::Clock* Clock = &time::SystemClock();
};

// The account as the service confirmed it: address and e-mail may have moved.
struct SigninOutputCredentials {
  std::string AccountUUID;
  std::string UserUUID;
  std::string URL;
  std::string Email;
  crypto::SecretKey SecretKey;
  std::string DSecret;  // spares the second factor next time; empty unless the service handed out a new one
};

struct SigninSuccess {
  SigninOutputCredentials Credentials;
  std::shared_ptr<model::Session> Session;
  crypto::SRPComputedX SRPComputedX;
};

// The only way to a new session: SRP-6a, with the registration of the device and a second factor where needed.
Result<SigninSuccess> SigninWithCredentialsAndHeaders(const credentials::SigninCredentials& credentials,
                                                      const model::Device& device, const SigninOptions& options = {});

// The ways in which that e-mail address may sign in.
Result<std::vector<model::AuthMethod>> SupportedMethodsForEmail(std::string_view serverURL, std::string_view email);

}  // namespace qx::auth
