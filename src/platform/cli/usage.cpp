#include "platform/cli/usage.h"

#include <algorithm>

#include "base/text/strings.h"

namespace qx::cli {
namespace {

constexpr size_t kGap = 3;
// With less room than this beside the names, the descriptions go on lines of their own.
constexpr size_t kNarrowestColumn = 24;
constexpr size_t kOwnLineIndent = 10;

std::string_view placeholder(const Flag& flag) {
  const auto opened = text::Cut(flag.Usage, "`");
  const auto closed = text::Cut(opened.After, "`");
  return closed.Found ? closed.Before : flag.Target->Type();
}

std::string synopsis(const Flag& flag) {
  std::string line = flag.Options.Short == 0 ? fmt::format("      --{}", flag.Name)
                                             : fmt::format("  -{}, --{}", flag.Options.Short, flag.Name);
  if (flag.NeedsValue()) {
    if (const std::string_view word = placeholder(flag); !word.empty()) line += fmt::format(" {}", word);
  } else if (flag.Options.Bare != "true") {
    line += fmt::format("[={}]", *flag.Options.Bare);
  }
  return line;
}

std::string descriptionWithDefault(const Flag& flag) {
  if (flag.Default.empty()) return Description(flag);
  return fmt::format("{} (default {})", Description(flag),
                     flag.Target->Type() == "string" ? Quote(flag.Default) : flag.Default);
}

std::vector<std::string> wrap(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  for (const std::string& paragraph : text::Split(text, "\n")) {
    std::string_view rest = paragraph;
    while (rest.size() > width) {
      size_t blank = rest.rfind(' ', width);
      if (blank == rest.npos) blank = rest.find(' ');
      if (blank == rest.npos) break;
      lines.emplace_back(rest.substr(0, blank));
      rest.remove_prefix(blank + 1);
    }
    lines.emplace_back(rest);
  }
  return lines;
}

}  // namespace

std::string UseLine(const Command& command) {
  return fmt::format("{}{} [flags]", command.Path(), command.About.Use.substr(command.Name().size()));
}

std::string Description(const Flag& flag) {
  if (text::Count(flag.Usage, "`") < 2) return flag.Usage;
  return text::ReplaceFirst(text::ReplaceFirst(flag.Usage, "`", ""), "`", "");
}

std::string FlagUsages(std::span<Flag* const> flags, size_t width) {
  size_t column = 0;
  for (const Flag* flag : flags) {
    if (!flag->Options.Hidden) column = std::max(column, synopsis(*flag).size() + kGap);
  }
  const bool beside = width >= column + kNarrowestColumn;
  if (!beside) column = kOwnLineIndent;
  const size_t room = std::max(width, column + kNarrowestColumn) - column;

  std::vector<std::string> lines;
  for (const Flag* flag : flags) {
    if (flag->Options.Hidden) continue;
    std::string lead = synopsis(*flag);
    if (!beside) lines.push_back(std::exchange(lead, ""));
    for (const std::string& piece : wrap(descriptionWithDefault(*flag), room)) {
      lead.resize(column, ' ');
      lines.emplace_back(text::TrimRight(std::exchange(lead, "") + piece, " "));
    }
  }
  return text::Join(lines, "\n");
}

}  // namespace qx::cli
