/*
 * Builds the requests that sign a user in, answer second factors, register the device and keep or
 * end the session. Those that carry data post a record as JSON, while the others say all they need
 * in method and path. The replies are marked either as part of the sign-in or as not read, so no
 * route here names an object to compare with its reply.
 */
#include "velmo/endpoint/auth.h"

#include "records/model/device.h"
#include "records/model/mfa.h"
#include "records/model/signin.h"
#include "velmo/endpoint/route.h"

namespace qx::endpoint {
namespace {

// The body of Auth. Describe lists each member with its JSON key, and those keys are what the
// service sees, so renaming a member is harmless but changing a string is not.
struct SRPInput {
  std::string SessionID;
  std::string UserA;

  static void Describe(auto& self, auto& field) {
    field("sessionID", self.SessionID);
    field("userA", self.UserA);
  }
};

}  // namespace

Endpoint LookupAuth(const model::StartAuthRequest& request) {
  return Route(kPost, "/api/v3/auth/start").JSON(request).Asks(request::Asked::Nothing(unchecked::kSignIn));
}

Endpoint AuthMethods(const model::AuthMethodsRequest& request) {
  return Route(kPost, "/api/v2/auth/methods").JSON(request).Asks(request::Asked::Nothing(unchecked::kSignIn));
}

Endpoint RegisterDevice(const model::Device& device) {
  return Route(kPost, "/api/v1/device").JSON(device).Asks(request::Asked::Nothing(unchecked::kNotRead));
}

// The device ID is a path segment and there is no body. An ID of "." or ".." would be refused when
// the endpoint is bound to a server.
Endpoint ReauthorizeDevice(std::string_view deviceUUID) {
  return Route(kPut, "/api/v1/device/{}/reauthorize", {deviceUUID}).Asks(request::Asked::Nothing(unchecked::kNotRead));
}

Endpoint Auth(std::string_view sessionID, std::string_view userA) {
  // The session ID travels in the body here; the views are copied into strings so that the input
  // record owns its text.
  return Route(kPost, "/api/v1/auth")
      .JSON(SRPInput{std::string(sessionID), std::string(userA)})
      .Asks(request::Asked::Nothing(unchecked::kSignIn));
}

Endpoint VerifyAuth(const model::VerifyAuthRequest& request) {
  return Route(kPost, "/api/v2/auth/verify").JSON(request).Asks(request::Asked::Nothing(unchecked::kSignIn));
}

Endpoint Duo(const model::DuoNativeRequest& request) {
  return Route(kPost, "/api/v1/auth/duo").JSON(request).Asks(request::Asked::Nothing(unchecked::kSignIn));
}

Endpoint CheckDuo(const model::VerifyDuoNativeRequest& request) {
  return Route(kPost, "/api/v1/auth/duo/check").JSON(request).Asks(request::Asked::Nothing(unchecked::kSignIn));
}

Endpoint MFA(const model::VerifyMFARequest& request) {
  return Route(kPost, "/api/v1/auth/mfa").JSON(request).Asks(request::Asked::Nothing(unchecked::kSignIn));
}

Endpoint SendMFACode(const model::SendMFACodeRequest& request) {
  return Route(kPost, "/api/v1/user/mfa/code").JSON(request).Asks(request::Asked::Nothing(unchecked::kSignIn));
}

// Neither this nor Signout names a session: which one is meant depends on the session that the
// request is bound to.
Endpoint Touch() { return Route(kPut, "/api/v1/session/touch").Asks(request::Asked::Nothing(unchecked::kNotRead)); }

Endpoint Signout() { return Route(kPut, "/api/v1/session/signout").Asks(request::Asked::Nothing(unchecked::kNotRead)); }

}  // namespace qx::endpoint
