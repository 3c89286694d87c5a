#include "base/url/escape.h"

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "base/url/url.h"

namespace qx::url {

std::string internal::Escape(std::string_view text, std::string_view keep) {
  std::string escaped;
  for (const char c : text) {
    if (text::IsAsciiAlnum(c) || text::Contains("-_.~", c) || text::Contains(keep, c)) {
      escaped += c;
    } else {
      escaped += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  return escaped;
}

std::string QueryEscape(std::string_view text) { return text::ReplaceAll(internal::Escape(text, " "), " ", "+"); }
std::string PathEscape(std::string_view text) { return internal::Escape(text, "$&+=:@"); }

Result<std::string> QueryUnescape(std::string_view text) { return PathUnescape(text::ReplaceAll(text, "+", " ")); }

Result<std::string> PathUnescape(std::string_view text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      plain += text[i];
      continue;
    }
    const std::string byte = hex::Decode(text.substr(i + 1, 2)).value_or("");
    if (byte.empty()) return Fail("invalid URL escape {}", Quote(text.substr(i, 3)));
    plain += byte;
    i += 2;
  }
  return plain;
}

}  // namespace qx::url
