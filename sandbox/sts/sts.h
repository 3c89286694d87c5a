#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "sandbox/http/server.h"

namespace qx::sandbox {

// AWS's Security Token Service, for one user who has an MFA device. It checks every signature, takes each one-time code
// once, and lets a role be assumed only by the caller that it trusts.
class STS {
 public:
  static constexpr char kAccessKeyID[] = "AKIASANDBOXUSER00001";
  static constexpr char kSecretAccessKey[] = "sandbox0secret0access0key0of0the0user001";
  static constexpr char kMFASerial[] = "arn:aws:iam::111122223333:mfa/ada";
  static constexpr char kTOTPSecret[] = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

  // Callers other than roles, which go by their ARN.
  static constexpr char kUser[] = "user";
  static constexpr char kUserWithMFA[] = "user with MFA";

  explicit STS(const std::optional<Certificate>& certificate = std::nullopt);

  Server& HTTP() { return server_; }
  void AddRole(std::string arn, std::string trustedCaller);

  // Whose credentials these are; empty if they are nobody's.
  std::string Caller(std::string_view keyID, std::string_view secret, std::string_view sessionToken) const;

 private:
  struct Identity {
    std::string Secret;
    std::string SessionToken;
    std::string Caller;
  };

  Response handle(const Request& request);
  const Identity* signer(const Request& request) const;
  bool takeCode(const std::string& code);
  Response issue(std::string_view action, std::string caller, int64_t seconds);

  mutable std::mutex mutex_;
  std::map<std::string, Identity, std::less<>> identities_ = {{kAccessKeyID, {kSecretAccessKey, "", kUser}}};
  std::map<std::string, std::string> roles_;
  std::set<std::string> usedCodes_;
  Server server_;
};

}  // namespace qx::sandbox
