#pragma once

#include <string>
#include <string_view>

#include "base/io/stream.h"
#include "base/result/result.h"

namespace qx::output {

// Whether notices are coloured: standard output is a terminal, TERM is not "dumb" and NO_COLOR has no value. The
// --no-color flag governs JSON output only.
bool ColorEnabled();

// Coloured text must go to an UnsafeRaw writer, so filter what comes from outside before painting it.
struct Color {
  std::string_view Set;    // SGR parameters
  std::string_view Unset;  // and those that undo them

  // The text in this colour, or as it stands when colour is off.
  std::string operator()(std::string_view text) const;
};

inline constexpr Color kBold{"1", "22"};
inline constexpr Color kGreen{"32", "0"};
inline constexpr Color kBoldGreen{"32;1", "0;22"};
inline constexpr Color kRed{"31", "0"};
inline constexpr Color kBoldRed{"31;1", "0;22"};
inline constexpr Color kYellow{"33", "0"};
inline constexpr Color kBoldYellow{"33;1", "0;22"};
inline constexpr Color kBlueBackground{"44", "0"};
inline constexpr Color kBoldBlueBackground{"44;1", "0;22"};

// Draws the text in a frame of "#".
Status PrintInBox(io::Writer& writer, Color color, std::string_view text);

}  // namespace qx::output
