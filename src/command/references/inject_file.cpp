/*
 * Turns one comma-separated option value into a file to be created, with its contents, path and
 * mode. Fields are handled from left to right, and a source is read or rendered as soon as it is
 * met. The required ones are checked at the end, so their order does not matter.
 */
#include "command/references/inject_file.h"

#include "base/os/file.h"
#include "base/text/csv.h"
#include "base/text/quote.h"
#include "base/text/strings.h"
#include "secrets/refsyntax/reference.h"
#include "secrets/refsyntax/tpl/template.h"

namespace qx::command {
namespace {

// A value with the scheme is fetched as one secret, and any other is the path of a template to
// render.
Result<std::string> parseSource(std::string_view source, refsyntax::SecretReader& client) {
  if (source.starts_with(refsyntax::kScheme)) return refsyntax::GetSecret(client, source);
  return QX_TRY(tpl::Parse(QX_TRY(os::ReadFile(source, tpl::kMaxSize)))).Evaluate(environ::OS().Parsed, client);
}

// The digits are octal, so "0640" gives 6*64 + 4*8 = 416. The range check comes before the cast,
// which would otherwise cut off high bits: 40000000000 is 2^32 and would become 0 in 32 bits.
Result<mode_t> parseMode(std::string_view digits) {
  const uint64_t mode = QX_TRY(text::ParseUint(digits, 8));
  if (mode > UINT32_MAX) return Fail("parsing {}: value out of range", Quote(digits));
  return static_cast<mode_t>(mode);
}

}  // namespace

Result<credential_file::File> ParseInjectFile(std::string_view value, refsyntax::SecretReader& client) {
  credential_file::File file;
  bool hasSource = false;
  for (const std::string& field : QX_TRY(text::SplitCSV(value))) {
    const auto [key, setting, isPair] = text::Cut(field, "=");
    if (!isPair) return Fail("invalid field '{}', must be a key=value pair", field);
    if (key == "source" || key == "src") {
      // If a key is repeated, the last one wins, but each source is still read.
      file.Contents = QX_TRY(parseSource(setting, client));
      hasSource = true;
    } else if (key == "destination" || key == "dest" || key == "dst") {
      file.Path = setting;
    } else if (key == "file-mode") {
      file.FileMode = QX_TRY(parseMode(setting));
    } else {
      return Fail("`{}` is not a valid key - options are `source`, `destination` and `file-mode`", key);
    }
  }
  // A flag is used because empty contents are valid: an empty template is a source too.
  if (!hasSource) return Fail("missing source");
  if (file.Path.empty()) return Fail("missing destination");
  return file;
}

}  // namespace qx::command
