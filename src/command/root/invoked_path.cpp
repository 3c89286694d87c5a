#include "command/root/invoked_path.h"

#include "base/text/strings.h"

namespace qx::command {
namespace {

// Only the root's flags are known here; any other counts as taking a value.
bool takesValue(const cli::Command& root, std::string_view arg) {
  const bool isLong = arg.starts_with("--");
  if (text::Contains(arg, '=') || !(isLong || (arg.size() == 2 && arg.starts_with('-')))) return false;
  const cli::Flag* flag = isLong ? root.FindFlag(arg.substr(2)) : root.FindShorthand(arg[1]);
  return flag == nullptr || flag->NeedsValue();
}

std::vector<std::string> stripCommandLineFlags(const cli::Command& root, std::span<const std::string> args) {
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
    if (takesValue(root, args[i])) {
      ++i;
    } else if (!args[i].empty() && !args[i].starts_with('-')) {
      words.push_back(args[i]);
    }
  }
  return words;
}

}  // namespace

std::string InvokedCommandPath(cli::Command& command, std::span<const std::string> args) {
  size_t levels = 0;
  for (const cli::Command* above = command.Parent(); above != nullptr; above = above->Parent()) ++levels;

  std::vector<std::string> words = stripCommandLineFlags(command.Root(), args);
  if (words.size() < levels) return command.Path();
  words.resize(levels);
  words.emplace(words.begin(), command.Root().Name());
  return text::Join(words, " ");
}

}  // namespace qx::command
