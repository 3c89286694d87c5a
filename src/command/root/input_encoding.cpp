#include "command/root/input_encoding.h"

#include <set>

#include "core/char_encoding/char_encoding.h"

namespace qx::command {
namespace {

Status convertEach(std::string_view encoding, std::vector<std::string>& texts) {
  for (std::string& text : texts) text = QX_TRY(char_encoding::ConvertToUTF8Encoding(encoding, text));
  return {};
}

Status convertValue(std::string_view encoding, cli::Value& value) {
  if (auto* elements = value.Elements()) return convertEach(encoding, *elements);
  if (value.Type() != "string") return {};
  return value.Set(QX_TRY(char_encoding::ConvertToUTF8Encoding(encoding, value.String())));
}

}  // namespace

Status ConvertCommandLine(std::string_view name, const cli::Command& command, std::vector<std::string>& args) {
  const std::string encoding(name);  // a copy, as the flag that holds the name is converted too
  QX_TRY(char_encoding::GetEncoding(encoding));
  QX_TRY(convertEach(encoding, args));

  std::set<const void*> converted;  // two spellings of a flag may share one variable
  for (const cli::Flag* flag : command.AllFlags()) {
    if (flag->Given && converted.insert(flag->Storage).second) QX_TRY(convertValue(encoding, *flag->Target));
  }
  return {};
}

}  // namespace qx::command
