#pragma once

#include <string_view>

#include "runtime/json.h"

namespace qx::sdk {

// The first two are names that the host knows.
inline constexpr std::string_view kAuthExpired = "AuthExpired";
inline constexpr std::string_view kRateLimitExceeded = "RateLimitExceeded";
inline constexpr std::string_view kNotFound = "NotFound";
inline constexpr std::string_view kConflict = "Conflict";

// The account service, as the signed-in user of the host's session.
class Service {
 public:
  explicit Service(json::Value config) : config_(std::move(config)) {}

  // MACed, and sealed both ways. Only status 200 is a success.
  Result<json::Value> Send(std::string_view method, std::string_view path, const json::Value& body = {});

  // Under the user's own keyset. Opening also takes what others have encrypted to its public key.
  Result<json::Value> SealForUser(const json::Value& content);
  Result<json::Value> OpenForUser(const json::Value& message);

 private:
  Status loadKeyset();

  json::Value config_;
  json::Value unlockKey_;  // as the latest session had it, in base64
  json::Value symmetricKey_;
  json::Value encryptedPrivateKey_;
  json::Value privateKey_;
};

}  // namespace qx::sdk
