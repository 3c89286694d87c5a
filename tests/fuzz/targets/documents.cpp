#include "base/text/unicode.h"
#include "fuzz/fuzz.h"
#include "plugins/sdk/document/document.h"

namespace qx::fuzz {

// Other tools' files in every format. A secret that is written into a YAML file reads back as that one text.
void Run(std::string_view input) {
  using document::Node;
  Ignore(document::ParseJSON(input));
  Ignore(document::ParseTOML(input));
  Ignore(document::ParseXML(input));
  Ignore(document::ParseINI(input));
  Ignore(document::ParseINI(input, {.BareKeys = true, .LowerKeys = true, .NestedValues = true}));
  if (const auto tree = document::ParseYAML(input)) Ignore(document::WriteYAML(*tree));

  if (!text::IsValidUTF8(input)) return;
  Node file(Node::Kind::kMap);
  file.Set("token", Node(Node::Kind::kText, std::string(input)));
  const Node reread = Must(document::ParseYAML(document::WriteYAML(file)));
  REQUIRE(reread.Children().size() == 1 && Must(reread.Text("token")) == input);
}

}  // namespace qx::fuzz
