/*
 * Builds a document tree from expat's callbacks. Builder keeps a stack of open elements: a start
 * tag pushes one with its attributes, character data is added to the top, and an end tag pops it
 * and appends the finished node to its parent.
 */
#include <expat.h>

#include <climits>
#include <memory>

#include "base/text/unicode.h"
#include "plugins/sdk/document/document.h"

namespace qx::document {
namespace {

struct OpenElement {
  Node Members{Format::kXML, Node::Kind::kMap};
  std::string Text;
};

struct Builder {
  XML_Parser Parser;
  // Because of this entry, the root element also has a parent to be appended to.
  std::vector<OpenElement> Open{1};  // the first stands for the document
};

void startElement(void* data, const char* /*name*/, const char** attributes) {
  auto& state = *static_cast<Builder*>(data);
  Node& members = state.Open.emplace_back().Members;
  // Expat passes names and values alternately, ended by a null pointer.
  for (; *attributes != nullptr; attributes += 2) {
    members.Append({Format::kXML, Node::Kind::kText, attributes[1]}, attributes[0]);
  }
  // The stack includes the document entry, so 199 nested elements pass and the 200th stops the
  // parser, which makes XML_Parse fail.
  if (state.Open.size() > kMaxDepth) XML_StopParser(state.Parser, XML_FALSE);
}

void characters(void* data, const char* text, int size) {
  // Expat may deliver one text in several pieces, so they are joined here.
  static_cast<Builder*>(data)->Open.back().Text.append(text, size);
}

void endElement(void* data, const char* name) {
  auto& open = static_cast<Builder*>(data)->Open;
  auto [members, text] = std::move(open.back());
  open.pop_back();
  // <a>t</a> becomes the text "t", while <a x="1">t</a> becomes a map with "x" and "#text". Blank
  // text between child elements is dropped.
  if (members.Children().empty()) {
    members = {Format::kXML, Node::Kind::kText, std::move(text)};
  } else if (!text::TrimSpace(text).empty()) {
    members.Append({Format::kXML, Node::Kind::kText, std::move(text)}, "#text");
  }
  open.back().Members.Append(std::move(members), name);
}

}  // namespace

Result<Node> ParseXML(std::string_view text) {
  // XML_Parse takes its length as an int, so the cast below needs this limit.
  if (text.size() > INT_MAX) return Fail("invalid XML: too large");
  const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr), XML_ParserFree);
  if (parser == nullptr) return Fail("cannot create an XML parser");

  Builder state{parser.get()};
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), startElement, endElement);
  XML_SetCharacterDataHandler(parser.get(), characters);
  if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) {
    return Fail("invalid XML at line {}: {}", XML_GetCurrentLineNumber(parser.get()),
                XML_ErrorString(XML_GetErrorCode(parser.get())));
  }
  return std::move(state.Open.front().Members);
}

}  // namespace qx::document
