/*
 * Implements lookup and editing on the tree that the format parsers build. Text, Members and
 * Elements all resolve their path through At, which descends one key at a time with Find, and then
 * check the kind of the node they reach. The spans and pointers they return refer to the tree
 * itself, so it must outlive them and stay unchanged meanwhile.
 */
#include "plugins/sdk/document/document.h"

#include <algorithm>

#include "base/list/list.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::document {
namespace {

Error wrongType(std::string_view path, Node::Kind wanted) {
  const std::string_view name = wanted == Node::Kind::kMap ? "mapping" : wanted == Node::Kind::kList ? "list" : "text";
  if (path.empty()) return Fail("expected a {}", name);
  return Fail("expected a {} at {}", name, Quote(path));
}

}  // namespace

const Node* Node::Find(std::string_view key) const {
  // An exact match wins, so "Name" and "name" can both be reached when a file has both. Only
  // without one does the first key that differs in case count.
  auto* found = list::Find(children_, key, &Node::key_);
  if (found == nullptr && (format_ == Format::kJSON || format_ == Format::kTOML)) {
    found = list::FindIf(children_, [&](const Node& child) { return text::EqualFold(child.key_, key); });
  }
  return found;
}

Result<const Node*> Node::At(std::string_view path) const {
  // One shared null node stands for whatever is absent, which lets callers dereference the result
  // without a check.
  static const Node absent;
  const Node* node = this;
  // Stops early at a null node, so anything below null also reads as null.
  for (std::string_view rest = path; !rest.empty() && node->kind_ != Kind::kNull;) {
    // The error names the node that is no map: for "a/b/c" with a text at "a", the rest is "b/c",
    // and cutting it and the "/" leaves "a".
    if (node->kind_ != Kind::kMap) return wrongType(text::TrimSuffix(text::TrimSuffix(path, rest), "/"), Kind::kMap);
    const text::Halves step = text::Cut(rest, "/");
    node = node->Find(step.Before);
    if (node == nullptr) return &absent;
    rest = step.After;
  }
  return node;
}

Result<std::string> Node::Text(std::string_view path) const {
  const Node& node = *QX_TRY(At(path));
  if (node.kind_ == Kind::kNull) return std::string();
  // A number in JSON or TOML is therefore an error here, not a text.
  if (node.kind_ == Kind::kText || (node.kind_ == Kind::kLiteral && format_ == Format::kYAML)) return node.scalar_;
  return wrongType(path, Kind::kText);
}

Result<std::span<const Node>> Node::Members(std::string_view path) const { return childrenAt(path, Kind::kMap); }

Result<std::span<const Node>> Node::Elements(std::string_view path) const { return childrenAt(path, Kind::kList); }

Result<std::span<const Node>> Node::childrenAt(std::string_view path, Kind wanted) const {
  const Node& node = *QX_TRY(At(path));
  if (node.kind_ != wanted && node.kind_ != Kind::kNull) return wrongType(path, wanted);
  return std::span(node.children_);
}

// Does not look for an existing key, so keys may repeat; Set is the one that replaces.
Node& Node::Append(Node child, std::string_view key) {
  child.key_ = key;
  return children_.emplace_back(std::move(child));
}

Node& Node::Set(std::string_view key, Node member) {
  auto* found = list::Find(children_, key, &Node::key_);
  if (found == nullptr) return Append(std::move(member), key);
  member.key_ = key;
  // The replaced member keeps its position among the children.
  return *found = std::move(member);
}

void Node::SortKeys() {
  // Stable, so members with equal keys keep their order. List elements are not reordered, but maps
  // inside them are sorted.
  if (kind_ == Kind::kMap) std::ranges::stable_sort(children_, {}, &Node::key_);
  for (Node& child : children_) child.SortKeys();
}

}  // namespace qx::document
