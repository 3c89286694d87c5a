/*
 * Makes 16-byte identifiers from random or given bytes, writes them as text in two forms, and
 * tells the forms apart by length and alphabet alone, without decoding.
 */
#include "core/uuid/uuid.h"

#include "base/encoding/encoding.h"
#include "base/os/random.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::uuid {

// 128 bits at five bits a character take 26 characters, the last one only partly used.
std::string UUID::Short() const { return text::ToLower(base32::RawEncode({Bytes.data(), Bytes.size()})); }

std::string UUID::Long() const {
  std::string digits = text::ToUpper(hex::Encode({Bytes.data(), Bytes.size()}));
  // From the back, so that an insertion does not shift the positions still to come: 32 digits end
  // up as 8-4-4-4-12.
  for (const size_t position : {20, 16, 12, 8}) digits.insert(position, "-");
  return digits;
}

Result<UUID> New() {
  UUID id;
  QX_TRY(os::FillRandom(id.Bytes));
  return id;
}

Result<UUID> NewFromBytes(std::string_view bytes) {
  UUID id;
  if (bytes.size() < id.Bytes.size()) return Fail("not enough bytes ({}) to make a uuid", bytes.size());
  bytes.copy(id.Bytes.data(), id.Bytes.size());
  return id;
}

bool IsShort(std::string_view text) {
  return text.size() == 26 && text::ContainsOnly(text, "abcdefghijklmnopqrstuvwxyz0123456789");
}

bool IsUpperShort(std::string_view text) {
  return text.size() == 26 && text::ContainsOnly(text, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

Format GetFormat(std::string_view text) {
  if (IsShort(text)) return Format::kShort;
  if (text.size() == 36 && text::ContainsOnly(text, "0123456789abcdef-")) return Format::kLong;
  return Format::kNone;
}

}  // namespace qx::uuid
