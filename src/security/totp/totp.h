#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "security/crypto/primitives.h"
#include "security/crypto/secret_bytes.h"

// Time-based one-time passwords (RFC 6238). No error quotes the secret.
namespace qx::totp {

struct Settings {
  crypto::Hash Algorithm = crypto::Hash::kSHA1;
  unsigned Digits = 6;
  unsigned Period = 30;  // seconds
};

class Generator {
 public:
  Result<std::string> Generate(int64_t unixSeconds) const;

 private:
  friend Result<Generator> NewGeneratorFromSecret(std::string_view secret, Settings settings);
  Generator(crypto::SecretBytes key, Settings settings) : key_(std::move(key)), settings_(settings) {}

  crypto::SecretBytes key_;
  Settings settings_;
};

// From the value of a one-time-password field: a URL or a bare secret.
Result<Generator> NewGenerator(std::string_view value);

// Only the query counts. Settings that cannot be read keep their defaults.
Result<Generator> NewGeneratorFromURL(std::string_view address);

// The secret is base32 in any case; other characters are dropped.
Result<Generator> NewGeneratorFromSecret(std::string_view secret, Settings settings = {});

// The current code for the value of a one-time-password field.
Result<std::string> GenerateTOTP(std::string_view value);

}  // namespace qx::totp
