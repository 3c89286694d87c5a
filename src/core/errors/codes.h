#pragma once

#include <optional>
#include <string_view>

namespace qx::errors {

// The kind of a core error. The numbers are the program's exit codes.
enum class ErrorType {
  kUnknown = 0,
  kUnspecified = 1,
  kWrapped = 2,
  kDB = 3,
  kNetwork = 4,
  kLogic = 5,
  kAuthentication = 6,
  kAuthorization = 7,
  kValidation = 8,
  kServer = 9,
  kCore = 10,
  kIDP = 11,
  kPermission = 12,
};

std::string_view String(ErrorType type);

// An HTTP status, or one of the service's own codes; 0 for none.
using ResponseType = int;

inline constexpr ResponseType kNoPermission = 101;
inline constexpr ResponseType kBadRequest = 400;
inline constexpr ResponseType kUnauthorized = 401;
inline constexpr ResponseType kForbidden = 403;
inline constexpr ResponseType kNotFound = 404;
inline constexpr ResponseType kConflict = 409;
inline constexpr ResponseType kTooManyRequests = 429;
inline constexpr ResponseType kApplicationError = 434;
inline constexpr ResponseType kDeprecated = 445;
inline constexpr ResponseType kReauthenticationRequired = 450;
inline constexpr ResponseType kMFARequired = 451;
inline constexpr ResponseType kInternalServerError = 500;
inline constexpr ResponseType kUnknownCode = 627;
inline constexpr ResponseType kUnsupported = 646;
inline constexpr ResponseType kAccountPolicy = 647;
inline constexpr ResponseType kPasswordAuthNotAllowed = 650;
inline constexpr ResponseType kUserThrottled = 651;
inline constexpr ResponseType kNewThrottlingTokenLimit = 652;
inline constexpr ResponseType kNoProvisionManagerGroup = 654;
inline constexpr ResponseType kDeadlock = 658;

// What is known of a code. The texts are empty where there are none.
std::optional<ErrorType> KindOf(ResponseType code);
std::string_view ClientMessage(ResponseType code);  // the short title
std::string_view ServerText(ResponseType code);     // the explanation

// The code that a reason word of the service stands for, or 0.
ResponseType CodeOfReason(std::string_view word);

}  // namespace qx::errors
