#include "base/encoding/encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <variant>

#include "base/text/strings.h"

namespace qx {
namespace {

enum Padding { kUnpadded, kPadded };

// Lenient text may hold line breaks and non-zero bits past its last byte. A strict text has one spelling for its bytes,
// so that what was signed or hashed cannot be spelled another way.
enum Strictness { kLenient, kStrict };

// An alphabet of 2^Bits characters. A group is the shortest run of characters that holds whole bytes.
template <int Bits>
class Alphabet {
 public:
  consteval Alphabet(std::string_view name, std::string_view characters) : name_(name), characters_(characters) {
    values_.fill(kInvalid);
    for (size_t value = 0; value < characters.size(); ++value) values_[characters[value]] = value;
    if constexpr (Bits == 6) {
      for (size_t c = 0; c < values_.size(); ++c) {
        for (int at = 0; at < 4; ++at) placed_[at][c] = values_[c] == kInvalid ? kStray : values_[c] << (6 * (3 - at));
      }
    }
  }

  std::string Encode(std::string_view bytes, Padding padding) const {
    const size_t size = (bytes.size() * 8 + Bits - 1) / Bits;
    std::string text(padding == kPadded ? wholeGroups(size) : size, '=');
    char* out = text.data();
    uint32_t pending = 0;
    int bits = 0;
    for (const unsigned char byte : bytes.substr(encodeGroups(bytes, out))) {
      pending = pending << 8 | byte;
      for (bits += 8; bits >= Bits;) *out++ = characters_[pending >> (bits -= Bits) & kMask];
    }
    if (bits > 0) *out = characters_[pending << (Bits - bits) & kMask];
    return text;
  }

  Result<std::string> Decode(std::string_view text, Padding padding, Strictness strictness = kLenient) const {
    std::string bytes(text.size() * Bits / 8, '\0');
    char* out = bytes.data();
    size_t position = 0;
    if constexpr (Bits == 6) {
      position = decodeQuads(text, out, bytes.size());
    } else {
      position = decodeGroups(text, out);
    }
    size_t count = position;

    uint32_t pending = 0;
    int bits = 0;
    for (; position < text.size() && text[position] != '='; ++position) {
      if (strictness == kLenient && isLineBreak(text[position])) continue;
      const uint8_t value = values_[static_cast<unsigned char>(text[position])];
      if (value == kInvalid) return illegal(position);
      pending = pending << Bits | value;
      ++count;
      if ((bits += Bits) >= 8) *out++ = static_cast<char>(pending >> (bits -= 8));
    }
    if (bits >= Bits) return illegal(position - 1);
    if (strictness == kStrict && (pending & ((1u << bits) - 1)) != 0) return illegal(position - 1);

    size_t missing = padding == kPadded ? wholeGroups(count) - count : 0;
    for (; position < text.size(); ++position) {
      const bool skipped = strictness == kLenient && isLineBreak(text[position]);
      if (!skipped && (text[position] != '=' || missing-- == 0)) return illegal(position);
    }
    if (missing > 0) return illegal(position);
    bytes.resize(out - bytes.data());
    return bytes;
  }

 private:
  static constexpr uint8_t kInvalid = 0xFF;
  static constexpr uint32_t kMask = (1 << Bits) - 1;
  static constexpr size_t kGroup = Bits == 6 ? 4 : 8;

  // Base64 characters by their place in a group of four, each value shifted into its bits of the group's three bytes.
  // A character outside the alphabet has a bit of its own, so that one test of a group's four finds it.
  static constexpr uint32_t kStray = 1u << 31;
  using Placed = std::array<std::array<uint32_t, 256>, 4>;

  static size_t wholeGroups(size_t size) { return (size + kGroup - 1) / kGroup * kGroup; }
  static bool isLineBreak(char c) { return c == '\r' || c == '\n'; }
  Error illegal(size_t position) const { return Fail("illegal {} data at input byte {}", name_, position); }

  // The bulk of the bytes, eight characters at a time. Gives how many bytes it took, a whole number of groups.
  size_t encodeGroups(std::string_view bytes, char*& out) const {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const char* characters = characters_.data();
    char* next = out;
    size_t position = 0;
    for (; position + Bits <= bytes.size(); position += Bits) {
      uint64_t run = 0;
#pragma GCC unroll 8
      for (int i = 0; i < Bits; ++i) run = run << 8 | in[position + i];
#pragma GCC unroll 8
      for (int i = 7; i >= 0; --i) *next++ = characters[run >> (Bits * i) & kMask];
    }
    out = next;
    return position;
  }

  // The bulk of a base32 text, eight characters at a time. Gives the position of the first run that needs a closer
  // look.
  size_t decodeGroups(std::string_view text, char*& out) const {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const uint8_t* values = values_.data();
    char* next = out;
    size_t position = 0;
    for (; position + 8 <= text.size(); position += 8) {
      uint64_t run = 0;
      uint8_t seen = 0;
#pragma GCC unroll 8
      for (size_t i = 0; i < 8; ++i) {
        seen |= values[in[position + i]];
        run = run << Bits | values[in[position + i]];
      }
      if (seen == kInvalid) break;
#pragma GCC unroll 8
      for (int i = Bits - 1; i >= 0; --i) *next++ = static_cast<char>(run >> (8 * i));
    }
    out = next;
    return position;
  }

  // The bulk of a base64 text, two groups at a time while eight bytes fit the output, then one at a time. Gives the
  // position of the first group that needs a closer look.
  size_t decodeQuads(std::string_view text, char*& out, size_t room) const {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const Placed& placed = placed_;
    const auto group = [&](size_t at) {
      return placed[0][in[at]] | placed[1][in[at + 1]] | placed[2][in[at + 2]] | placed[3][in[at + 3]];
    };
    char* next = out;
    size_t position = 0;
    // Each pair is stored as eight bytes, of which the next pair writes over the last two.
    const size_t pairs = room < 8 ? 0 : std::min(text.size() / 8, (room - 8) / 6 + 1);
    for (size_t pair = 0; pair < pairs; ++pair, position += 8, next += 6) {
      const uint32_t high = group(position);
      const uint32_t low = group(position + 4);
      if (((high | low) & kStray) != 0) break;
      uint64_t run = uint64_t{high} << 40 | uint64_t{low} << 16;
      if constexpr (std::endian::native == std::endian::little) run = __builtin_bswap64(run);
      std::memcpy(next, &run, sizeof run);
    }
    for (; position + 4 <= text.size(); position += 4, next += 3) {
      const uint32_t bits = group(position);
      if ((bits & kStray) != 0) break;
      next[0] = static_cast<char>(bits >> 16);
      next[1] = static_cast<char>(bits >> 8);
      next[2] = static_cast<char>(bits);
    }
    out = next;
    return position;
  }

  std::string_view name_;
  std::string_view characters_;
  std::array<uint8_t, 256> values_{};
  [[no_unique_address]] std::conditional_t<Bits == 6, Placed, std::monostate> placed_{};
};

constexpr Alphabet<6> kStandard("base64", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
constexpr Alphabet<6> kURLSafe("base64", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
constexpr Alphabet<5> kBase32("base32", "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");

int hexValue(char c) {
  if (text::IsDigit(c)) return c - '0';
  const int letter = (c | 0x20) - 'a';
  return letter >= 0 && letter < 6 ? letter + 10 : -1;
}

}  // namespace

namespace base64 {

std::string Encode(std::string_view bytes) { return kStandard.Encode(bytes, kPadded); }
std::string RawEncode(std::string_view bytes) { return kStandard.Encode(bytes, kUnpadded); }
std::string RawURLEncode(std::string_view bytes) { return kURLSafe.Encode(bytes, kUnpadded); }

Result<std::string> Decode(std::string_view text) { return kStandard.Decode(text, kPadded); }
Result<std::string> RawDecode(std::string_view text) { return kStandard.Decode(text, kUnpadded); }
Result<std::string> RawURLDecode(std::string_view text) { return kURLSafe.Decode(text, kUnpadded, kStrict); }

Result<std::string> RelaxedBase64URLDecodeString(std::string_view text) {
  return RawURLDecode(text::TrimRight(text, "="));
}

}  // namespace base64

namespace base32 {

std::string Encode(std::string_view bytes) { return kBase32.Encode(bytes, kPadded); }
std::string RawEncode(std::string_view bytes) { return kBase32.Encode(bytes, kUnpadded); }

Result<std::string> Decode(std::string_view text) { return kBase32.Decode(text, kPadded); }
Result<std::string> RawDecode(std::string_view text) { return kBase32.Decode(text, kUnpadded); }
Result<std::string> RelaxedBase32DecodeString(std::string_view text) { return RawDecode(text::TrimRight(text, "=")); }

}  // namespace base32

namespace hex {

std::string Encode(std::string_view bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) text += {kDigits[byte >> 4], kDigits[byte & 15]};
  return text;
}

Result<std::string> Decode(std::string_view text) {
  std::string bytes((text.size() + 1) / 2, '\0');
  for (size_t position = 0; position < text.size(); ++position) {
    const int value = hexValue(text[position]);
    if (value < 0) return Fail("illegal hex data at input byte {}", position);
    bytes[position / 2] = static_cast<char>(bytes[position / 2] << 4 | value);
  }
  if (text.size() % 2 != 0) return Fail("odd length hex string");
  return bytes;
}

}  // namespace hex
}  // namespace qx
