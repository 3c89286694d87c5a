#include "terminal/flag/duration.h"

#include "base/text/strings.h"

namespace qx::flag {
namespace {

// Rewrites every number with that unit in hours.
Result<std::string> toHours(std::string_view text, char unit, int hoursPerUnit) {
  std::string rewritten;
  for (const char c : text) {
    const size_t start = c == unit ? rewritten.find_last_not_of(".0123456789") + 1 : rewritten.size();
    if (start == rewritten.size()) {
      rewritten += c;
      continue;
    }
    const double count = QX_TRY(text::ParseFloat(std::string_view(rewritten).substr(start)));
    rewritten.replace(start, rewritten.npos, fmt::format("{:.2f}h", count * hoursPerUnit));
  }
  return rewritten;
}

}  // namespace

Status Duration::Set(std::string_view text) {
  const std::string withoutWeeks = QX_TRY(toHours(text, 'w', 7 * 24));
  const std::string withoutDays = QX_TRY(toHours(withoutWeeks, 'd', 24));
  value_ = QX_TRY(time::ParseDuration(withoutDays));
  return {};
}

}  // namespace qx::flag
