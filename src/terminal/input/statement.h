#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/result/result.h"

// What the grammars of field and URL assignments share.
namespace qx::input {

inline constexpr Sentinel ErrEmptyStatement{"cannot set an empty string assignment statement"};

struct Statement {
  std::string_view Target;                // before the first unescaped "=", still escaped
  std::optional<std::string_view> Value;  // after it; never scanned
  std::vector<size_t> Periods;            // the unescaped ones of the target
  bool BadEscape = false;                 // the scan ended at a backslash before anything but ".", "=" or "\"
};

Statement ScanStatement(std::string_view text);

}  // namespace qx::input
