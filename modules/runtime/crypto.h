#pragma once

#include <string>
#include <string_view>

#include "runtime/json.h"
#include "runtime/result.h"

// Encodings and cryptography, all carried out by the host. Keys are JWKs, and messages have the service's compact form.

namespace qx::base64 {

std::string Encode(std::string_view bytes);
Result<std::string> Decode(std::string_view text);
std::string RawURLEncode(std::string_view bytes);
Result<std::string> RawURLDecode(std::string_view text);

}  // namespace qx::base64

namespace qx::crypto {

// Each module defines this, over the source that its host gives it.
std::string RandomBytes(size_t count);

// A new identifier: 26 characters of lower-case base32.
std::string NewID();

std::string SHA256(std::string_view data);

// HMAC-SHA256, under raw bytes or a symmetric key.
std::string HMAC(std::string_view key, std::string_view data);
Result<std::string> KeyedHash(const json::Value& key, std::string_view data);

json::Value NewSymmetricKey(std::string_view kid);

// What is sealed is always JSON. Open takes a symmetric key or a private RSA key.
Result<json::Value> Seal(const json::Value& key, const json::Value& content);
Result<json::Value> Open(const json::Value& key, const json::Value& message);

// ES256, with compact JWS.
Result<json::Value> NewSigningKey(std::string_view kid);
Result<std::string> Sign(const json::Value& key, std::string_view payload);
Status Verify(const json::Value& publicKey, std::string_view signedText);

}  // namespace qx::crypto
