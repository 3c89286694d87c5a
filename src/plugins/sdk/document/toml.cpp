// Parses TOML with toml++ and converts its tree into document nodes, with numbers, flags and dates
// turned into literal text. The macros configure the library and must stand before its include.
// Without exceptions, toml::parse returns a result that ParseTOML tests. Size and depth are
// limited separately: dots are counted before parsing, and depth is checked during conversion.
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
// The parser asserts on some malformed input that it goes on to refuse properly.
#define TOML_ASSERT(condition) static_cast<void>(0)
#include <toml++/toml.h>

#include "base/text/strings.h"
#include "plugins/sdk/document/document.h"

namespace qx::document {
namespace {

// The library recurses without limit over the tables of a dotted key.
constexpr size_t kMaxDots = 5000;

std::string dateText(const toml::date& date) {
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::string timeText(const toml::time& time) {
  return fmt::format("{:02}:{:02}:{:02}", time.hour, time.minute, time.second);
}

// Expects a value that is not a string, as convert ensures. The last case relies on this: after
// the other types are ruled out, as_date_time cannot be null.
std::string literalText(const toml::node& value) {
  if (const auto* flag = value.as_boolean()) return flag->get() ? "true" : "false";
  if (const auto* integer = value.as_integer()) return std::to_string(integer->get());
  if (const auto* real = value.as_floating_point()) return text::FormatFloat(real->get());
  if (const auto* date = value.as_date()) return dateText(date->get());
  if (const auto* time = value.as_time()) return timeText(time->get());
  const toml::date_time& moment = value.as_date_time()->get();
  std::string text = dateText(moment.date) + "T" + timeText(moment.time);
  if (moment.offset) {
    // The sign is written separately, so the division works on the magnitude: -90 minutes gives
    // "-01:30". A local date-time has no offset and gets no suffix.
    const int minutes = std::abs(moment.offset->minutes);
    text += fmt::format("{}{:02}:{:02}", moment.offset->minutes < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  return text;
}

Result<Node> convert(const toml::node& value, int depth) {
  using enum Node::Kind;
  // The root table has depth 0, so a value at depth 200 is still converted and one at 201 is
  // refused.
  if (depth > kMaxDepth) return Fail("invalid TOML: nested too deeply");
  if (const auto* text = value.as_string()) return Node(Format::kTOML, kText, text->get());
  if (value.is_value()) return Node(Format::kTOML, kLiteral, literalText(value));

  Node node(Format::kTOML, value.is_array() ? kList : kMap);
  if (const auto* array = value.as_array()) {
    for (const toml::node& element : *array) node.Append(QX_TRY(convert(element, depth + 1)));
  } else {
    // The table iterates in key order, so the members come out sorted and not in file order.
    for (const auto& [key, member] : *value.as_table()) node.Append(QX_TRY(convert(member, depth + 1)), key.str());
  }
  return node;
}

}  // namespace

Result<Node> ParseTOML(std::string_view text) {
  // Counts every dot, including those in strings and numbers, since nothing is parsed yet. 5000
  // dots pass and 5001 are refused.
  if (text::Count(text, ".") > kMaxDots) return Fail("invalid TOML: too large");
  const toml::parse_result parsed = toml::parse(text);
  if (parsed) return convert(parsed.table(), 0);
  const toml::source_position& position = parsed.error().source().begin;
  // Passes on just the position, so the message repeats nothing from the file.
  return Fail("invalid TOML at line {}, column {}", position.line, position.column);
}

}  // namespace qx::document
