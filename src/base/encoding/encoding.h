#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"

// The encodings of RFC 4648. Decoding errors give a position, never the text. Base64 and base32 skip line breaks, but
// for the URL-safe alphabet, which carries keys and signatures: there a text has one spelling only, without line breaks
// and with zero bits past its last byte.

namespace qx::base64 {

// The standard alphabet, with padding.
std::string Encode(std::string_view bytes);
Result<std::string> Decode(std::string_view text);

// The standard alphabet, without padding.
std::string RawEncode(std::string_view bytes);
Result<std::string> RawDecode(std::string_view text);

// The URL-safe alphabet, without padding, strict.
std::string RawURLEncode(std::string_view bytes);
Result<std::string> RawURLDecode(std::string_view text);

// RawURLDecode that tolerates any number of trailing "=".
Result<std::string> RelaxedBase64URLDecodeString(std::string_view text);

}  // namespace qx::base64

namespace qx::base32 {

// Upper case, with padding.
std::string Encode(std::string_view bytes);
Result<std::string> Decode(std::string_view text);

// Upper case, without padding.
std::string RawEncode(std::string_view bytes);
Result<std::string> RawDecode(std::string_view text);

// RawDecode that tolerates any number of trailing "=".
Result<std::string> RelaxedBase32DecodeString(std::string_view text);

}  // namespace qx::base32

namespace qx::hex {

// Writes lower case; reads either.
std::string Encode(std::string_view bytes);
Result<std::string> Decode(std::string_view text);

}  // namespace qx::hex
