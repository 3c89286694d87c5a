#pragma once

#include <string>
#include <string_view>

// The running command, as the account service and the desktop app are told it.
namespace qx::device {

struct CommandInfo {
  std::string Path;         // such as "qx item list"
  std::string AliasPath;    // as it was typed, such as "qx items ls"; empty when that is the path
  std::string HeaderValue;  // the path; empty when a header cannot carry it
};

// Called once, before any request is sent.
void SetCommand(std::string_view path, std::string_view typedPath = {});
const CommandInfo& Command();

// Whether a command path may be sent in the QX-CLI-Command header.
bool ValidCommand(std::string_view path);

}  // namespace qx::device
