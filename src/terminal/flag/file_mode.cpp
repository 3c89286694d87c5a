#include "terminal/flag/file_mode.h"

#include "base/text/strings.h"

namespace qx::flag {

Result<uint32_t> ParseFileMode(std::string_view text) {
  const auto invalid = [&](const auto& reason) { return Fail("invalid file mode: {}, {}", text, reason); };
  if (text.size() < 3) return invalid("filemodes must contain at least three digits");
  const Result<uint64_t> mode = text::ParseUint(text, 8);
  if (!mode.ok()) return invalid(mode.error());
  if (*mode > UINT32_MAX) return invalid(fmt::format("parsing {}: value out of range", Quote(text)));
  return static_cast<uint32_t>(*mode);
}

Status FileMode::Set(std::string_view text) {
  value_ = QX_TRY(ParseFileMode(text));
  return {};
}

std::string FileMode::String() const { return fmt::format("{:#o}", value_ & 0777); }

}  // namespace qx::flag
