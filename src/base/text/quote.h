#pragma once

#include <string>
#include <string_view>

namespace qx {

// The text in double quotes. Quotes, backslashes, unprintable characters and invalid bytes become backslash escapes.
std::string Quote(std::string_view text);

// The same for one character, in single quotes.
std::string QuoteRune(char32_t rune);

}  // namespace qx
