#include "terminal/output/write.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/char_encoding/char_encoding.h"
#include "terminal/qxio/io.h"

namespace qx::output {
namespace {

bool needsQuotes(std::string_view cell) {
  return cell == "\\." || text::ContainsAny(cell, ",\"\r\n") || text::IsSpace(text::DecodeRune(cell).Rune);
}

}  // namespace

Status Write(io::Writer& writer, std::string_view encoding, std::string_view text) {
  if (encoding.empty()) return writer.Write(text);
  if (const auto* safe = dynamic_cast<const qxio::SafeWriter*>(&writer)) {
    return Write(safe->UnsafeRaw(), encoding, safe->Filter(text));
  }
  return writer.Write(QX_TRY(char_encoding::ConvertFromUTF8Encoding(encoding, text)));
}

Status Writeln(io::Writer& writer, std::string_view encoding, std::string_view text) {
  if (text.empty()) return {};
  return text.ends_with('\n') ? Write(writer, encoding, text) : Write(writer, encoding, std::string(text) + "\n");
}

std::string CSVRow(const std::vector<std::string>& cells) {
  std::vector<std::string> quoted;
  quoted.reserve(cells.size());
  for (const std::string& cell : cells) {
    quoted.push_back(needsQuotes(cell) ? '"' + text::ReplaceAll(cell, "\"", "\"\"") + '"' : cell);
  }
  return text::Join(quoted, ",") + "\n";
}

std::string IndentN(std::string_view text, size_t count) {
  const std::string indent(count, ' ');
  return indent + text::ReplaceAll(text, "\n", "\n" + indent);
}

}  // namespace qx::output
