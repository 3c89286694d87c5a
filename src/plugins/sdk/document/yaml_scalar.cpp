#include "plugins/sdk/document/yaml_scalar.h"

#include "base/text/pattern.h"

namespace qx::document {

bool IsYAMLLiteral(std::string_view scalar) {
  static const text::Pattern literal(
      R"((?i)^(~|null|true|false|y|yes|n|no|on|off|<<|=|\.nan|[-+]?\.inf)"
      R"(|[-+]?(0x[0-9a-f_]+|0o[0-7_]+|0b[01_]+|[0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)?))"
      R"(|[-+]?([0-9][0-9_]*(\.[0-9_]*)?|\.[0-9][0-9_]*)(e[-+]?[0-9]+)?)"
      R"(|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([t ][-+0-9:.z ]+)?)$)");
  return literal.Matches(scalar);
}

}  // namespace qx::document
