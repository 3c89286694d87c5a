#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/cli/command.h"

// The scripts hold no knowledge of the tree. They ask the program, so they cannot go stale and all shells agree:
//   qx __complete <the finished words> :<the word under the cursor>
// The colon is there because some shells drop an empty argument.
namespace qx::cli {

inline constexpr std::string_view kCompleteRequest = "__complete";

enum class Shell { kBash, kZsh, kFish, kPowerShell };

std::string CompletionScript(const Command& root, Shell shell);

// Answers the arguments after kCompleteRequest: one line for each candidate, with a tab before its description. An
// empty answer makes the shell offer file names.
std::string Complete(Command& root, std::span<const std::string> request);

}  // namespace qx::cli
