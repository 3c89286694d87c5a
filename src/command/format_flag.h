#pragma once

#include <string_view>

#include "platform/cli/flags.h"
#include "terminal/flag/text.h"

// A command that prints more forms than the global --format offers declares one of its own:
//   flag::StringChoice format_ = NewFormatFlag({qxio::kFormatCSV});
//   RegisterFormatFlag(cmd.Flags, format_);
//   deps_.Printer(format_.Value()).Print(record);
namespace qx::command {

// A choice of "human-readable", "json" and the extra ones, which starts as QX_FORMAT if that is among them.
flag::StringChoice NewFormatFlag(std::initializer_list<std::string_view> extraChoices = {});

void RegisterFormatFlag(cli::FlagSet& flags, flag::StringChoice& format);

}  // namespace qx::command
