#pragma once

#include <string>
#include <string_view>

#include "base/json/value.h"
#include "base/result/result.h"
#include "base/time/time.h"
#include "security/crypto/primitives.h"

// PASETO tokens of version 4. The footer is authenticated but readable by all; the implicit assertion is authenticated
// without being part of the token.
namespace qx::paseto {

inline constexpr Sentinel ErrExpired{"this token has expired"};

struct Token {
  json::Object Claims;
  std::string Footer;

  void SetString(std::string_view claim, std::string_view value);
  void SetTime(std::string_view claim, time::Time value);         // RFC 3339 in whole seconds, in the time's own offset
  void SetBytes(std::string_view claim, std::string_view value);  // standard base64

  // These fail for a claim that is missing or malformed.
  Result<std::string> GetString(std::string_view claim) const;
  Result<time::Time> GetTime(std::string_view claim) const;
  Result<std::string> GetBytes(std::string_view claim) const;

  // Verify and Decrypt check no claim: apply the rules that you need.
  Status CheckNotExpired(time::Time now) const;  // ErrExpired
  Status CheckAudience(std::string_view audience) const;
  Status CheckIssuer(std::string_view issuer) const;
  Status CheckValidAt(time::Time now) const;  // iat, nbf and exp
};

// v4.public
using SecretKey = crypto::Ed25519PrivateKey;
std::string Sign(const Token& token, const SecretKey& key, std::string_view implicit);
Result<Token> Verify(std::string_view text, std::string_view publicKey, std::string_view implicit);

// v4.local, with a key of 32 bytes.
Result<std::string> Encrypt(const Token& token, std::string_view key, std::string_view implicit);
Result<Token> Decrypt(std::string_view text, std::string_view key, std::string_view implicit);

// The footer of a token that has not been authenticated: good for choosing a key or a format, and nothing else.
enum class Purpose { kLocal, kPublic };
Result<std::string> UnverifiedFooter(std::string_view text, Purpose purpose);

}  // namespace qx::paseto
