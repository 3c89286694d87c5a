#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qx::crypto {

inline constexpr std::string_view kDefaultSRPMethod = "SRPg-4096";

// The SRP parameters that the service keeps for an account.
struct UserAuth {
  std::string Method;
  std::string AlgString;
  uint32_t Iterations = 0;
  std::string Salt;  // base64url, strictly without padding

  bool operator==(const UserAuth&) const = default;
  static void Describe(auto& self, auto& field) {
    field("method", self.Method);
    field("alg", self.AlgString);
    field("iterations", self.Iterations);
    field("salt", self.Salt);
  }
};

// SRP's private value, which signs in as well as the password does while the account's parameters stay the same.
struct SRPComputedX {
  UserAuth Auth;
  std::string HexX;

  bool operator==(const SRPComputedX&) const = default;
  static void Describe(auto& self, auto& field) {
    field("userAuth", self.Auth);
    field("hexX", self.HexX);
  }
};

}  // namespace qx::crypto
