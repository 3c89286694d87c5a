#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/result/result.h"

namespace qx::uuid {

// An identifier of the service: 16 bytes without version or variant bits.
struct UUID {
  std::array<char, 16> Bytes{};

  std::string Short() const;  // 26 characters of lower-case base32, the form that the service exchanges
  std::string Long() const;   // 36 characters: upper-case hexadecimal in five groups
};

Result<UUID> New();

// The first 16 bytes.
Result<UUID> NewFromBytes(std::string_view bytes);

enum class Format { kNone = 0, kLong = 1, kShort = 2 };

// Judges by length and characters only, and expects lower case.
Format GetFormat(std::string_view text);

// Whether the text is 26 letters and digits: in lower case for vaults, items, groups, devices and tokens, and in upper
// case for accounts, users and service accounts.
bool IsShort(std::string_view text);
bool IsUpperShort(std::string_view text);

}  // namespace qx::uuid
