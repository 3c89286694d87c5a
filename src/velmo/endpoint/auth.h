/*
 * Declares the requests of a sign-in from the first lookup to signing out. Whether a MAC is added
 * is decided not by these functions but by the binding that the caller picks on the Endpoint.
 */
#pragma once

#include <string_view>

#include "velmo/endpoint/endpoint.h"

namespace qx::model {
// Declared only, as the functions take them by reference; callers include the model headers for
// the records they fill.
struct AuthMethodsRequest;
struct Device;
struct DuoNativeRequest;
struct SendMFACodeRequest;
struct StartAuthRequest;
struct VerifyAuthRequest;
struct VerifyDuoNativeRequest;
struct VerifyMFARequest;
}  // namespace qx::model

// Sign-in, second factors, the device and the session.
namespace qx::endpoint {

// These five are sent without a MAC.
Endpoint LookupAuth(const model::StartAuthRequest& request);
Endpoint AuthMethods(const model::AuthMethodsRequest& request);
Endpoint RegisterDevice(const model::Device& device);
Endpoint ReauthorizeDevice(std::string_view deviceUUID);
Endpoint Auth(std::string_view sessionID, std::string_view userA);

// The group sent without a MAC ends above. Nothing in a declaration's type tells the two groups
// apart, so a new route belongs on the side that fits its binding.
Endpoint VerifyAuth(const model::VerifyAuthRequest& request);
Endpoint Duo(const model::DuoNativeRequest& request);
Endpoint CheckDuo(const model::VerifyDuoNativeRequest& request);
Endpoint MFA(const model::VerifyMFARequest& request);
Endpoint SendMFACode(const model::SendMFACodeRequest& request);
Endpoint Touch();
Endpoint Signout();

}  // namespace qx::endpoint
