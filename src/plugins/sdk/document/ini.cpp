/*
 * Reads INI text line by line into a map of sections. A pointer to the current section moves at
 * each header, and each key line sets a text in it. Blank lines and comments are skipped, as are
 * indented lines that continue a value; other malformed lines fail with their number.
 */
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "plugins/sdk/document/document.h"

namespace qx::document {
namespace {

// Strips one pair of equal quotes only if the opening quote next occurs at the very end: "a" in
// quotes loses them, but "a" "b" stays whole, as does a lone quote.
std::string_view unquote(std::string_view value) {
  const bool quoted =
      value.size() >= 2 && text::Contains("\"'", value.front()) && value.find(value.front(), 1) == value.size() - 1;
  return quoted ? value.substr(1, value.size() - 2) : value;
}

// A new section may move the others in memory, so references from earlier calls must not be used
// after this one. The parser keeps just the latest.
Node& sectionNamed(Node& sections, std::string_view name) {
  if (const Node* known = sections.Find(name)) return const_cast<Node&>(*known);
  return sections.Append({Format::kINI, Node::Kind::kMap}, name);
}

}  // namespace

Result<Node> ParseINI(std::string_view text, INIOptions options) {
  Node sections(Format::kINI, Node::Kind::kMap);
  Node* section = &sectionNamed(sections, "DEFAULT");
  bool mayNest = false;
  int number = 0;
  for (const std::string& raw : text::Lines(text::TrimPrefix(text, "\xEF\xBB\xBF"))) {
    ++number;
    const auto invalid = [&](std::string_view problem) { return Fail("invalid INI at line {}: {}", number, problem); };
    const std::string_view line = text::TrimSpace(raw);
    if (text::Contains(line, '\0')) return invalid("not text");
    if (line.empty() || line.starts_with('#') || line.starts_with(';')) continue;
    const bool indented = text::Contains(" \t", raw.front());
    // Checked before headers and keys, so even an indented "[x]" or "k = v" is skipped while it
    // belongs to a key without a value.
    if (mayNest && indented) continue;

    if (line.starts_with('[')) {
      // Cuts at the last bracket: "[a]b] rest" names the section "a]b", and what follows the
      // bracket is dropped.
      const text::Halves header = text::CutLast(line.substr(1), "]");
      if (!header.Found) return invalid("unclosed section");
      const std::string_view name = text::TrimSpace(header.Before);
      if (name.empty()) return invalid("empty section name");
      section = &sectionNamed(sections, name);
      mayNest = false;
      continue;
    }

    // The first delimiter decides, so "a:b=c" is the key "a" with the value "b=c".
    const size_t delimiter = line.find_first_of("=:");
    // Needs an earlier key in this section to continue; otherwise the line is a bare key or an
    // error.
    if (delimiter == line.npos && indented && !section->Children().empty()) continue;
    if (delimiter == line.npos && !options.BareKeys) return invalid("key-value delimiter not found");
    const std::string_view key = text::TrimSpace(line.substr(0, delimiter));
    if (key.empty()) return invalid("empty key name");
    const std::string_view value = delimiter == line.npos ? "" : text::TrimSpace(line.substr(delimiter + 1));
    section->Set(options.LowerKeys ? text::ToLower(key) : std::string(key),
                 {Format::kINI, Node::Kind::kText, std::string(unquote(value))});
    // Looks at the value before its quotes are removed, so a key set to "" does not make the
    // following indented lines nested.
    mayNest = options.NestedValues && value.empty();
  }
  return sections;
}

Result<Node> ParseINI(std::string_view text) { return ParseINI(text, {}); }

}  // namespace qx::document
