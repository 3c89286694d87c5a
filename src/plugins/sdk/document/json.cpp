/*
 * Parses JSON text with the base reader and copies the result recursively into document nodes.
 */
#include "base/json/reader.h"
#include "plugins/sdk/document/document.h"

namespace qx::document {
namespace {

Node convert(const json::Value& value) {
  using enum Node::Kind;
  if (value.IsNull()) return {Format::kJSON, kNull};
  if (const auto* flag = value.IfBool()) return {Format::kJSON, kLiteral, *flag ? "true" : "false"};
  // Takes the number's text rather than a converted value, so no digits are lost to rounding.
  if (const auto* number = value.IfNumber()) return {Format::kJSON, kLiteral, number->Text};
  if (const auto* text = value.IfString()) return {Format::kJSON, kText, *text};

  // Scalars have returned by now, so whatever is not an array is an object.
  Node node(Format::kJSON, value.IfArray() != nullptr ? kList : kMap);
  for (const json::Value& element : value.Elements()) node.Append(convert(element));
  for (const auto& [key, member] : value.Members()) node.Append(convert(member), key);
  return node;
}

}  // namespace

Result<Node> ParseJSON(std::string_view text) { return convert(QX_TRY(json::Parse(text))); }

}  // namespace qx::document
