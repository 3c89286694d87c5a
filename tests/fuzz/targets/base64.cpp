#include "base/encoding/encoding.h"
#include "fuzz/fuzz.h"

namespace qx::fuzz {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kURLSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

Error illegal(size_t position) { return Fail("illegal base64 data at input byte {}", position); }

// The naive oracle: the decoders' rules, one character at a time. Lenient texts may hold line breaks and bits past the
// last byte; a strict one has neither.
Result<std::string> oneByOne(std::string_view text, std::string_view alphabet, bool padded, bool strict) {
  std::string bytes;
  uint32_t pending = 0;
  int bits = 0;
  size_t count = 0;
  size_t position = 0;
  for (; position < text.size() && text[position] != '='; ++position) {
    if (!strict && isLineBreak(text[position])) continue;
    const size_t value = alphabet.find(text[position]);
    if (value == alphabet.npos) return illegal(position);
    pending = pending << 6 | static_cast<uint32_t>(value);
    ++count;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>(pending >> bits);
    }
  }
  // One character of a group holds no whole byte.
  if (bits >= 6 || (strict && (pending & ((1u << bits) - 1)) != 0)) return illegal(position - 1);
  size_t missing = padded ? (4 - count % 4) % 4 : 0;
  for (; position < text.size(); ++position) {
    if (!strict && isLineBreak(text[position])) continue;
    if (text[position] != '=' || missing == 0) return illegal(position);
    --missing;
  }
  if (missing > 0) return illegal(position);
  return bytes;
}

std::string outcome(const Result<std::string>& decoded) {
  return decoded ? "bytes " + *decoded : decoded.error().Message();
}

}  // namespace

// Each base64 decoder gives what the oracle gives: on the input as a text, or on an encoding of the rest of it in which
// one character is changed, so that most texts reach the end of a long run of whole groups.
void Run(std::string_view input) {
  std::string text(input);
  if (const size_t form = Choose(input, 3); form > 0) {
    const auto stray = static_cast<char>(Choose(input, 256));
    const size_t place = Choose(input, 256);
    text = form == 1 ? base64::Encode(input) : base64::RawURLEncode(input);
    if (!text.empty()) text[place % text.size()] = stray;
  }
  REQUIRE(outcome(base64::Decode(text)) == outcome(oneByOne(text, kStandard, true, false)));
  REQUIRE(outcome(base64::RawDecode(text)) == outcome(oneByOne(text, kStandard, false, false)));
  REQUIRE(outcome(base64::RawURLDecode(text)) == outcome(oneByOne(text, kURLSafe, false, true)));
  std::string_view trimmed = text;
  while (trimmed.ends_with('=')) trimmed.remove_suffix(1);
  REQUIRE(outcome(base64::RelaxedBase64URLDecodeString(text)) == outcome(oneByOne(trimmed, kURLSafe, false, true)));
}

}  // namespace qx::fuzz
