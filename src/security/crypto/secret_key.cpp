/*
 * Parses, prints and generates account keys made of a format, an identifier and secret characters.
 * Typed text is reduced to the key alphabet and cut by position, and generated keys go through the
 * same constructor.
 */
#include "security/crypto/secret_key.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "security/crypto/primitives.h"
#include "security/random/random.h"

namespace qx::crypto {
namespace {

// Without the characters that are easily taken for others.
constexpr std::string_view kAlphabet = "23456789ABCDEFGHJKLMNPQRSTVWXYZ";
constexpr size_t kFormatLength = 2;
constexpr size_t kUUIDLength = 6;

// Any format other than "A2" counts as 26, including unknown ones.
size_t keyLength(std::string_view format) { return format == "A2" ? 25 : 26; }

}  // namespace

// Callers must supply enough characters: a short key part would be accepted silently here. Extra
// ones are cut off.
SecretKey::SecretKey(std::string_view format, std::string_view characters)
    : format_(format),
      uuid_(characters.substr(0, kUUIDLength)),
      key_(characters.substr(kUUIDLength, keyLength(format))) {}

std::string SecretKey::String() const {
  if (key_.empty()) return "";
  // Five groups of five; the first takes any extra character.
  constexpr size_t kGroup = 5;
  // For 26 characters the first group gets 26 - 20 = 6, for 25 it gets 5. Fewer than 20 would wrap
  // around.
  const size_t first = key_.size() - 4 * kGroup;
  std::string text = fmt::format("{}-{}-{}", format_, uuid_, Key().substr(0, first));
  for (size_t i = first; i < key_.size(); i += kGroup) text.append("-").append(Key().substr(i, kGroup));
  return text;
}

SecretBytes SecretKey::HKDF() const { return crypto::HKDF(key_, uuid_, format_); }

Result<SecretKey> NewSecretKey(std::string_view text) {
  std::string upper = text::ToUpper(text);
  std::erase_if(upper, [](char c) { return !text::Contains(kAlphabet, c); });
  const SecretBytes clean = SecretBytes::Take(std::move(upper));
  if (clean.size() < kFormatLength) return Fail("invalid account key format length {}", clean.size());

  const std::string_view format = clean.View().substr(0, kFormatLength);
  const std::string_view characters = clean.View().substr(kFormatLength);
  if (characters.size() >= kUUIDLength + keyLength(format)) return SecretKey(format, characters);
  if (format == "A2") return Fail("invalid account key v2 length");
  if (format == "A3") return Fail("invalid account key v3 length");
  return Fail("invalid account key length");
}

SecretKey GenerateSecretKey(std::string_view format) {
  return {format, SecretBytes::Take(random::String(kAlphabet, kUUIDLength + keyLength(format)))};
}

}  // namespace qx::crypto
