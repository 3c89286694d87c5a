#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result/result.h"

// Conversion for terminals that use GBK or Shift JIS. Names match in any case; the empty name asks for no conversion.
namespace qx::char_encoding {

enum class Encoding { kGBK, kShiftJIS };

// Fails for any other name, "utf-8" and the empty one included.
Result<Encoding> GetEncoding(std::string_view name);

Result<std::string> ConvertToUTF8Encoding(std::string_view name, std::string_view text);
Result<std::string> ConvertFromUTF8Encoding(std::string_view name, std::string_view text);

bool IsValidUnderEncoding(std::string_view bytes, std::string_view name);
// The bytes as UTF-8 when IsValidUnderEncoding holds for them.
std::optional<std::string> DecodeValidText(std::string_view bytes, std::string_view name);

}  // namespace qx::char_encoding
