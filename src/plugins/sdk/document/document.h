#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

// Other tools' configuration files as one kind of tree, whatever their format. Errors give positions and the keys that
// were asked for, never the text of the file, which may be secret.
namespace qx::document {

enum class Format { kJSON, kYAML, kTOML, kINI, kXML };

class Node {
 public:
  // A literal is a number, flag or date, kept as it was written.
  enum class Kind { kNull, kText, kLiteral, kList, kMap };

  Node() = default;
  explicit Node(Kind kind, std::string scalar = {}) : Node(Format::kYAML, kind, std::move(scalar)) {}
  Node(Format format, Kind kind, std::string scalar = {}) : format_(format), kind_(kind), scalar_(std::move(scalar)) {}

  Kind GetKind() const { return kind_; }
  const std::string& Scalar() const { return scalar_; }
  const std::string& Key() const { return key_; }  // under which its map holds it

  // In file order, except that JSON and TOML keys are sorted.
  const std::vector<Node>& Children() const { return children_; }

  // The member with that key, or null. JSON and TOML fall back on a key that differs only in case.
  const Node* Find(std::string_view key) const;

  // These follow a path of keys joined by "/"; the empty path is this node. What is absent or null reads as empty, and
  // a value of the wrong type fails. In YAML any scalar is a text.
  Result<const Node*> At(std::string_view path) const;  // never null
  Result<std::string> Text(std::string_view path) const;
  Result<std::span<const Node>> Members(std::string_view path) const;
  Result<std::span<const Node>> Elements(std::string_view path) const;

  // The reference lasts until this node gets another child. Set replaces a member with exactly that key.
  Node& Append(Node child, std::string_view key = {});
  Node& Set(std::string_view key, Node member);

  void SortKeys();  // at every level

 private:
  Result<std::span<const Node>> childrenAt(std::string_view path, Kind wanted) const;

  Format format_ = Format::kYAML;
  Kind kind_ = Kind::kNull;
  std::string key_;
  std::string scalar_;
  std::vector<Node> children_;
};

inline constexpr int kMaxDepth = 200;

Result<Node> ParseJSON(std::string_view text);

// The first document, with aliases and merge keys applied.
Result<Node> ParseYAML(std::string_view text);

Result<Node> ParseTOML(std::string_view text);

// A map that holds the root element. An element with only text is a text; any other is a map of its attributes, its
// child elements, whose keys may repeat, and "#text".
Result<Node> ParseXML(std::string_view text);

struct INIOptions {
  bool BareKeys = false;      // a line without "=" is a key with an empty value
  bool LowerKeys = false;     // keys, but not section names, are read in lower case
  bool NestedValues = false;  // indented lines after a key without a value belong to it, and are skipped
};

// A map of sections, each a map of texts. The first is always "DEFAULT", for the keys before any header. Sections of
// one name merge, and the later of two equal keys wins. Only whole lines are comments: a value keeps its "#" and ";".
// An indented line that is no key continues a list, as in Python's files, and is skipped.
Result<Node> ParseINI(std::string_view text, INIOptions options);
Result<Node> ParseINI(std::string_view text);

// Block style with two blanks of indentation. A text is quoted wherever it would otherwise read back as something else.
std::string WriteYAML(const Node& node);

}  // namespace qx::document
