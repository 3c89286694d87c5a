#include <algorithm>

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "plugins/sdk/document/document.h"
#include "plugins/sdk/document/yaml_scalar.h"

// Written here because the library's writer drops the quotes that keep "007" a text.
namespace qx::document {
namespace {

using enum Node::Kind;

bool isPrintable(std::string_view text) { return std::ranges::all_of(text::ToRunes(text), text::IsGraphic); }

bool canStandPlain(std::string_view text) {
  const char first = text.front();
  if (text::Contains("#,[]{}&*!|>'\"%@` ", first) || text.starts_with("---") || text.starts_with("...")) return false;
  if (text::Contains("-?", first) && (text.size() == 1 || text[1] == ' ')) return false;
  return !text.ends_with(' ') && !text.ends_with(':') && !text::Contains(text, ": ") && !text::Contains(text, " #");
}

// Leading blanks and further line breaks at the end would need indicators that readers treat differently.
bool canStandAsBlock(std::string_view text) {
  return text::Contains(text, '\n') && !text::Contains(" \n", text.front()) && !text.ends_with("\n\n") &&
         !text.ends_with(' ') && !text::Contains(text, " \n") && isPrintable(text::ReplaceAll(text, "\n", ""));
}

std::string inlineText(std::string_view text) {
  if (!text::IsValidUTF8(text)) return "!!binary " + base64::Encode(text);
  if (text.empty() || IsYAMLLiteral(text) || !isPrintable(text)) return Quote(text);
  if (canStandPlain(text)) return std::string(text);
  return "'" + text::ReplaceAll(text, "'", "''") + "'";
}

std::string blockText(std::string_view text, const std::string& indent) {
  std::string block = text.ends_with('\n') ? "|" : "|-";
  for (const std::string& line : text::Lines(text)) block += "\n" + (line.empty() ? "" : indent + line);
  return block;
}

std::string leaf(const Node& node, const std::string& indent) {
  const std::string& scalar = node.Scalar();
  switch (node.GetKind()) {
    case kNull: return "null";
    case kLiteral: return scalar;
    case kList: return "[]";
    case kMap: return "{}";
    case kText: break;
  }
  return text::IsValidUTF8(scalar) && canStandAsBlock(scalar) ? blockText(scalar, indent) : inlineText(scalar);
}

// The caller has already indented the first line.
void write(std::string& out, const Node& node, const std::string& indent) {
  const std::string deeper = indent + "  ";
  if (node.Children().empty()) out += leaf(node, indent.empty() ? deeper : indent) + "\n";

  for (const Node& child : node.Children()) {
    if (&child != &node.Children().front()) out += indent;
    if (node.GetKind() == kList) {
      write(out += "- ", child, deeper);
    } else if (child.Children().empty()) {
      write(out += inlineText(child.Key()) + ": ", child, deeper);
    } else {
      const std::string& childIndent = child.GetKind() == kList ? indent : deeper;
      write(out += inlineText(child.Key()) + ":\n" + childIndent, child, childIndent);
    }
  }
}

}  // namespace

std::string WriteYAML(const Node& node) {
  std::string out;
  write(out, node, "");
  return out;
}

}  // namespace qx::document
