#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "security/crypto/bigint.h"

namespace qx::srp {

struct Group {
  crypto::BigInt Generator;
  crypto::BigInt N;
  std::string Label;
  int ExponentSize = 0;  // bytes of a secret exponent; at least 32 are drawn

  std::string MarshalBinary() const;
  static Result<Group> UnmarshalBinary(std::string_view snapshot);
};

// The group of RFC 5054 with a prime of 2048, 3072, 4096, 6144 or 8192 bits. The smaller ones are too weak to offer.
std::optional<Group> KnownGroup(int bits);

}  // namespace qx::srp
