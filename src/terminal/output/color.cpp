#include "terminal/output/color.h"

#include <algorithm>

#include "base/os/env.h"
#include "base/os/file.h"
#include "base/text/strings.h"

namespace qx::output {

bool ColorEnabled() {
  return os::Getenv("NO_COLOR").empty() && os::Getenv("TERM") != "dumb" && os::Stdout().IsTerminal();
}

std::string Color::operator()(std::string_view text) const {
  return ColorEnabled() ? fmt::format("\x1b[{}m{}\x1b[{}m", Set, text, Unset) : std::string(text);
}

Status PrintInBox(io::Writer& writer, Color color, std::string_view text) {
  const std::vector<std::string> lines = text::Split(text, "\n");
  size_t width = 30;
  for (const std::string& line : lines) width = std::max(width, line.size());

  const Color inner{color.Set, "0"};
  const std::string border = color(std::string(width + 4, '#')) + "\n";
  std::string box = border;
  for (const std::string& line : lines)
    box += inner(fmt::format("# {}{} #\n", line, std::string(width - line.size(), ' ')));
  return writer.Write(box + border);
}

}  // namespace qx::output
