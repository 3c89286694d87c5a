#pragma once

#include <span>
#include <string>

#include "command/dependencies.h"
#include "command/format_flag.h"
#include "platform/cli/command.h"

namespace qx::command {

// The command tree with its global flags. Building it reads nothing but the environment.
class Root {
 public:
  explicit Root(Dependencies& deps);

  // Answers one command line, given without the program's name.
  Status Run(std::span<const std::string> commandLine);

  // The command at which Run arrived.
  cli::Command& Chosen() { return *chosen_; }

 private:
  void registerGlobalFlags();

  Dependencies& deps_;
  flag::StringChoice format_ = NewFormatFlag();
  bool version_ = false;
  cli::Command command_;
  cli::Command* chosen_ = &command_;
};

}  // namespace qx::command
