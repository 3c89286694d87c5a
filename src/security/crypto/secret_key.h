#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"
#include "security/crypto/secret_bytes.h"

namespace qx::crypto {

// The second secret of an account, beside its password. It never leaves the client.
class SecretKey {
 public:
  SecretKey() = default;

  const std::string& Format() const { return format_; }
  const std::string& UUID() const { return uuid_; }
  std::string_view Key() const { return key_; }

  // The dashed display form, which NewSecretKey reads back.
  std::string String() const;

  // The 32 bytes that are mixed into everything derived from the password.
  SecretBytes HKDF() const;

  bool operator==(const SecretKey&) const = default;

 private:
  friend Result<SecretKey> NewSecretKey(std::string_view text);
  friend SecretKey GenerateSecretKey(std::string_view format);
  SecretKey(std::string_view format, std::string_view characters);

  std::string format_;
  std::string uuid_;
  SecretBytes key_;
};

// Reads a key in any case. Characters outside the key alphabet are dropped, and so are any beyond the key's length.
Result<SecretKey> NewSecretKey(std::string_view text);

// New keys have the format "A3".
SecretKey GenerateSecretKey(std::string_view format);

}  // namespace qx::crypto
