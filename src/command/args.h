#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

namespace qx::command {

struct ArgOptions {
  std::string_view Name;  // shown as <name>
  std::string_view Use;   // shown in its place, such as "[{ <vaultName> | <vaultID> | - }]"
  bool Optional = false;
  std::string_view Names;  // the kind of object that it may name (command/names.h), or empty
};

enum class ArgType { kString, kStringArray, kSimplifiedItem };

// A positional argument, and the member of a command that it fills.
struct ArgValue {
  ArgType Type;
  ArgOptions Options;
  std::function<Status(std::string_view)> Set;

  std::string Use() const;
};

ArgValue Arg(std::string& target, ArgOptions options);

// Takes all the remaining arguments, so it must come last.
ArgValue Arg(std::vector<std::string>& target, ArgOptions options);

// Checks the number of arguments, then stores them.
Status AssignArgs(std::span<const ArgValue> values, std::span<const std::string> args);

}  // namespace qx::command
