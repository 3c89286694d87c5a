/*
 * Turns a one-time password setting, either a URL or a bare secret, into the code for a given
 * time. NewGenerator tells the two apart, and both paths end in NewGeneratorFromSecret, which
 * decodes the secret and refuses a zero period before Generate could divide by it. Generate takes
 * an HMAC of the time step and cuts it down to the wanted digits. GenerateTOTP does all this for
 * the current time and replaces detailed errors with general ones.
 */
#include "security/totp/totp.h"

#include <optional>

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/time/time.h"
#include "base/url/url.h"

namespace qx::totp {
namespace {

using crypto::Hash;

// In place of the parser's errors, which quote the text.
constexpr Sentinel ErrMalformedURL{"the one-time password URL is malformed"};

bool isURL(std::string_view value) {
  // Read as a bare secret, a damaged otpauth URL would give plausible but wrong codes.
  if (text::ToLower(text::TrimSpace(value)).starts_with("otpauth:")) return true;
  // A bare secret such as "ABCD" can parse as a relative URL, so parsing alone proves nothing; a
  // scheme or a leading slash is needed too.
  const auto parsed = url::Parse(value);
  return parsed && (!parsed->Scheme.empty() || value.starts_with('/'));
}

Hash hashNamed(std::string_view name) {
  const std::string lower = text::ToLower(name);
  if (lower == "sha256") return Hash::kSHA256;
  if (lower == "sha512") return Hash::kSHA512;
  if (lower == "md5") return Hash::kMD5;
  // A missing or unknown name means SHA-1, the usual default for these URLs.
  return Hash::kSHA1;
}

// A number up to 255, with the prefixes 0x, 0o, 0b and 0.
std::optional<unsigned> parseSetting(std::string_view setting) {
  // A leading 0 without a letter means octal: "010" gives 8, "0x1E" gives 30, and "256" is over
  // the limit and gives nothing.
  std::string digits = text::ToLower(setting);
  int base = digits.starts_with('0') ? 8 : 10;
  for (const auto& [prefix, prefixBase] : {std::pair{"0x", 16}, {"0o", 8}, {"0b", 2}}) {
    if (!digits.starts_with(prefix)) continue;
    digits.erase(0, 2);
    base = prefixBase;
    break;
  }
  const auto number = text::ParseUint(digits, base);
  if (!number || *number > 255) return std::nullopt;
  return *number;
}

Result<crypto::SecretBytes> decodeSecret(std::string_view secret) {
  std::string letters = text::ToUpper(secret);
  // Spaces, hyphens, padding and other characters outside the base32 alphabet are dropped, not
  // refused: "abcd-2345=" becomes ABCD2345.
  std::erase_if(letters, [](char c) { return !text::IsAsciiUpper(c) && (c < '2' || c > '7'); });
  if (letters.empty()) return Fail("the one-time password secret has no base32 characters");
  // No base32 text has these lengths, yet some sites issue such secrets.
  if (const size_t rest = letters.size() % 8; rest == 1 || rest == 3 || rest == 6) letters += 'A';
  // Nine letters, for example, have become ten by now: 50 bits, or six bytes with two bits to
  // spare.
  return crypto::SecretBytes::Take(QX_TRY(base32::RawDecode(crypto::SecretBytes::Take(std::move(letters)))));
}

}  // namespace

Result<std::string> Generator::Generate(int64_t unixSeconds) const {
  // With a period of 30, the seconds 30 to 59 all give step 1, and thus the same code.
  const auto step = static_cast<uint64_t>(unixSeconds / settings_.Period);
  std::string counter;
  // The counter is always eight bytes, high byte first: step 1 is seven zero bytes and then 01.
  for (int shift = 56; shift >= 0; shift -= 8) counter += static_cast<char>(step >> shift);
  const std::string mac = crypto::HMAC(settings_.Algorithm, key_, counter);

  // The last byte's low four bits choose where to read, from 0 to 15. SHA-1's 20 bytes always
  // suffice, as 15 + 4 = 19, but MD5's 16 are too few for the offsets 13, 14 and 15.
  const size_t offset = mac.back() & 0x0F;
  if (offset + 4 > mac.size()) return Fail("the hash function is too short to give a code for this time");
  uint32_t code = 0;
  for (const char byte : mac.substr(offset, 4)) code = code << 8 | static_cast<uint8_t>(byte);
  // Clearing the top bit makes the number the same whether it is read as signed or unsigned.
  code &= 0x7FFFFFFF;

  // The code has at most ten digits to begin with.
  if (settings_.Digits < 10) {
    // Nine digits need 1000000000, which still fits in 32 bits; one more factor of ten would
    // overflow.
    uint32_t modulus = 1;
    for (unsigned i = 0; i < settings_.Digits; ++i) modulus *= 10;
    code %= modulus;
  }
  // Leading zeros belong to the code: 1234 with six digits is given as 001234.
  return fmt::format("{:0>{}}", code, settings_.Digits);
}

Result<Generator> NewGenerator(std::string_view value) {
  if (isURL(value)) return NewGeneratorFromURL(value);
  // Unescaping comes first because decodeSecret would keep the 2 of a "%20" as part of the secret.
  // Text that cannot be unescaped is used as it stands.
  return NewGeneratorFromSecret(url::PathUnescape(value).value_or(std::string(value)));
}

Result<Generator> NewGeneratorFromURL(std::string_view address) {
  const auto parsed = url::Parse(address);
  if (!parsed) return ErrMalformedURL;
  const auto query = url::Values::Parse(parsed->RawQuery);
  if (!query) return ErrMalformedURL;
  const std::string secret = query->Get("secret");
  if (secret.empty()) return Fail("No secret was set in the URL parameters");

  Settings settings{.Algorithm = hashNamed(query->Get("algorithm"))};
  settings.Digits = parseSetting(query->Get("digits")).value_or(settings.Digits);
  // A period of 0 counts as absent and leaves the default, just as an unreadable one does.
  if (const unsigned period = parseSetting(query->Get("period")).value_or(0); period != 0) settings.Period = period;
  return NewGeneratorFromSecret(secret, settings);
}

Result<Generator> NewGeneratorFromSecret(std::string_view secret, Settings settings) {
  if (settings.Period == 0) return Fail("the one-time password period must not be 0");
  return Generator(QX_TRY(decodeSecret(secret)), settings);
}

Result<std::string> GenerateTOTP(std::string_view value) {
  const Result<Generator> generator = NewGenerator(value);
  if (!generator) return Fail("failed to create OTP generator");
  Result<std::string> code = generator->Generate(time::Time::Now().Unix());
  if (!code) return Fail("failed to generate OTP code");
  return code;
}

}  // namespace qx::totp
