#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result/result.h"
#include "platform/cli/command.h"

namespace qx::cli {

// A flag that is unknown, lacks its value or has one that is refused.
struct FlagError : ErrorDetail {
  explicit FlagError(Error reason) : Reason(std::move(reason)) {}
  std::string Message() const override { return Reason.Message(); }
  const Error* Cause() const override { return &Reason; }

  Error Reason;
};

// Where a command line leads.
struct Match {
  Command* Found = nullptr;       // never null
  std::vector<std::string> Rest;  // the command line without the names of the commands
  std::optional<size_t> Unknown;  // the word of Rest that should have named a subcommand of Found
};

// Follows the words down the tree. On the way, a flag that is not known yet is taken to have a value.
Match Find(Command& root, std::span<const std::string> args);

// Sets the command's flags and gives the positional arguments. Flags may stand anywhere before "--", as "--x v",
// "--x=v", "-o v", "-ov" or "-nf". Fails with a FlagError.
Result<std::vector<std::string>> ParseFlags(Command& command, std::span<const std::string> args);

// ParseFlags for the command that was found, which also refuses a subcommand that does not exist.
Result<std::vector<std::string>> Parse(const Match& match);

// Runs the hooks of a command whose flags are parsed. A missing required flag stops it just before Run.
Status RunHooks(const Command& command, std::span<const std::string> args);

// The flag whose value the next word would be, if this word ends in one that needs a value.
Flag* AwaitsValue(const Command& command, std::string_view word);

}  // namespace qx::cli
