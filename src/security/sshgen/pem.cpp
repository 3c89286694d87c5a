/*
 * Reads and writes PEM text, wiping the base64 body it gathers while reading. DecodePEM goes line
 * by line and accepts the first block whose end line repeats its type and whose body decodes.
 * EncodePEM produces the same layout from raw bytes.
 */
#include "security/sshgen/pem.h"

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::sshgen {
namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kDashes = "-----";

std::string endLine(std::string_view type) { return fmt::format("-----END {}-----", type); }

std::string_view takeLine(std::string_view& text) {
  const text::Halves halves = text::Cut(text, "\n");
  text = halves.After;
  return text::TrimSpace(halves.Before);
}

}  // namespace

std::optional<PEMBlock> DecodePEM(std::string_view text) {
  std::optional<std::string_view> type;
  std::string body;
  body.reserve(text.size());  // so that growing leaves no copy of the key behind
  while (!text.empty()) {
    const std::string_view line = takeLine(text);
    if (line.starts_with(kBegin) && line.ends_with(kDashes)) {
      type = text::TrimSuffix(text::TrimPrefix(line, kBegin), kDashes);
      // A new begin line starts afresh, dropping whatever an unfinished block before it had
      // gathered.
      crypto::Wipe(body);
    } else if (type && line == endLine(*type)) {
      auto bytes = base64::Decode(body);
      crypto::Wipe(body);
      if (bytes) return PEMBlock{*type, crypto::SecretBytes::Take(std::move(*bytes)), text};
      // A body that is not base64 ends only its own block; the search continues with the lines
      // after it.
      type.reset();
    } else if (type && !text::Contains(line, ':')) {
      body += line;
    }
  }
  crypto::Wipe(body);
  return std::nullopt;
}

std::string EncodePEM(std::string_view type, std::string_view bytes, size_t lineLength) {
  const crypto::SecretBytes body = crypto::SecretBytes::Take(base64::Encode(bytes));
  std::string text = PEMBeginLine(type) + "\n";
  // lineLength must be above 0, or i would never advance. With 64, a body of 130 characters gives
  // lines of 64, 64 and 2.
  for (size_t i = 0; i < body.size(); i += lineLength) text.append(body.View().substr(i, lineLength)).append("\n");
  return std::move(text) + endLine(type) + "\n";
}

std::string PEMBeginLine(std::string_view type) { return fmt::format("{}{}{}", kBegin, type, kDashes); }

}  // namespace qx::sshgen
