#pragma once

#include <string>
#include <string_view>

namespace qx {

// The text in double quotes. Quotes, backslashes, unprintable characters and invalid bytes become backslash escapes.
std::string Quote(std::string_view text);

// Quote of the start of a text that may be of any size, such as a name that matched nothing: at most
// kMaxQuotedSize bytes, and "..." after the closing quote when there was more.
inline constexpr size_t kMaxQuotedSize = 200;
std::string QuoteStart(std::string_view text);

// The text in back quotes where they hold it as it stands: valid UTF-8 of printable characters and tabs, without a
// back quote. Any other text as Quote gives it, so that nothing in it can act on a terminal.
std::string BackQuote(std::string_view text);

// The same for one character, in single quotes.
std::string QuoteRune(char32_t rune);

}  // namespace qx
