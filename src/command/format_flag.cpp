#include "command/format_flag.h"

#include "base/os/env.h"
#include "base/text/strings.h"
#include "terminal/qxio/printer.h"

namespace qx::command {
namespace {

constexpr std::string_view kFormatVariable = "QX_FORMAT";

std::string formatFlagUsage(std::span<const std::string> choices) {
  return fmt::format("Use this output format. Can be '{}'{} or '{}'. Can be set as the {} environment variable.",
                     text::Join(choices.first(choices.size() - 1), "', '"), choices.size() > 2 ? "," : "",
                     choices.back(), kFormatVariable);
}

}  // namespace

flag::StringChoice NewFormatFlag(std::initializer_list<std::string_view> extraChoices) {
  std::vector<std::string> choices = {std::string(qxio::kFormatHuman), std::string(qxio::kFormatJSON)};
  for (const std::string_view choice : extraChoices) choices.emplace_back(choice);
  return flag::StringChoice(os::Getenv(kFormatVariable), std::move(choices));
}

void RegisterFormatFlag(cli::FlagSet& flags, flag::StringChoice& format) {
  flags.Add("format", format, formatFlagUsage(format.Choices()));
}

}  // namespace qx::command
