#pragma once

#include <span>
#include <string>

#include "platform/cli/command.h"

namespace qx::cli {

// The path of the command, the words of its arguments and " [flags]".
std::string UseLine(const Command& command);

// One entry for each flag that is not hidden, the descriptions aligned and wrapped to the width. No final line break.
std::string FlagUsages(std::span<Flag* const> flags, size_t width);

// The flag's usage text without the back quotes.
std::string Description(const Flag& flag);

}  // namespace qx::cli
