/*
 * Splits text at its commas, consuming the view from the front, and fails as a whole on misplaced
 * or unclosed quotes.
 */
#include "base/text/csv.h"

namespace qx::text {
namespace {

// Takes a quoted element, in which a doubled quote stands for one, off the front of the text.
Result<std::string> takeQuoted(std::string_view& text) {
  std::string element;
  // For "a""b" the first round adds a and one quote, leaving "b", whose opening quote is the
  // second of the pair; the next adds b.
  do {
    const size_t close = text.find('"', 1);
    if (close == text.npos) return Fail("a quoted element has no closing quote");
    element += text.substr(1, close - 1);
    text.remove_prefix(close + 1);
    if (text.starts_with('"')) element += '"';
  } while (text.starts_with('"'));
  if (!text.empty() && !text.starts_with(',')) return Fail("a quoted element must be followed by a comma");
  return element;
}

}  // namespace

Result<std::vector<std::string>> SplitCSV(std::string_view text) {
  std::vector<std::string> elements;
  if (text.empty()) return elements;
  // The step drops the comma, so a, leaves an empty rest that still gives a last, empty element.
  for (;; text.remove_prefix(1)) {
    if (text.starts_with('"')) {
      elements.push_back(QX_TRY(takeQuoted(text)));
    } else {
      elements.emplace_back(text.substr(0, text.find(',')));
      if (elements.back().find('"') != text.npos) return Fail("an element that holds a quote must be quoted");
      text.remove_prefix(elements.back().size());
    }
    if (text.empty()) return elements;
  }
}

}  // namespace qx::text
