#include "terminal/input/statement.h"

#include "base/text/strings.h"

namespace qx::input {

Statement ScanStatement(std::string_view text) {
  Statement statement{.Target = text};
  for (size_t position = 0; position < text.size() && !statement.BadEscape; ++position) {
    if (text[position] == '\\') {
      ++position;
      statement.BadEscape = position < text.size() && !text::Contains(".=\\", text[position]);
    } else if (text[position] == '.') {
      statement.Periods.push_back(position);
    } else if (text[position] == '=') {
      statement.Target = text.substr(0, position);
      statement.Value = text.substr(position + 1);
      break;
    }
  }
  return statement;
}

}  // namespace qx::input
