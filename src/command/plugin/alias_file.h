#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "terminal/qxio/io.h"

// plugins.sh, which makes the user's shell run a wrapped command through `qx plugin run`. It only ever grows, and is
// replaced whole each time, or written in place where it cannot be replaced. It is read as qx's own files are: a link,
// a pipe, a device or a file of more than 1 MiB is refused.
namespace qx::command {

struct ShellInfo {
  std::string_view DisplayName;
  std::string_view ShellName;
  std::string_view RCFile;

  bool operator==(const ShellInfo&) const = default;
};

inline constexpr ShellInfo kBash{"Bash", "bash", "~/.bashrc"};
inline constexpr ShellInfo kZsh{"Zsh", "zsh", "~/.zshrc"};
inline constexpr ShellInfo kFish{"Fish", "fish", "~/.config/fish/config.fish"};

// The shell that $SHELL names, if it is one of the three.
std::optional<ShellInfo> GetShellInfo();

Result<std::string> AliasFilePath(std::string_view configDir);

// The path of a file of the configuration directory as help names it, from the home directory where it is there: the
// directory that the flag or QX_CONFIG_DIR chooses, else the default. Nothing is made or checked.
std::string ShownConfigPath(std::string_view configDir, std::string_view file);

// "source <path>" as one word of the shell, for an example that a user copies into a start-up file: the path that
// AliasFilePath would give, from the home directory where it is there. Nothing is made or checked.
std::string SourceCommandWord(std::string_view configDir);

// Whether the shell that started us has read the file.
bool AliasesSourced();

// What wraps the command in the user's shell: a function in Bash and Zsh, which keeps completion working, else an
// alias.
std::string GetAliasCommand(std::string_view command);

struct AliasUpdate {
  std::string Path;
  std::string Addition;  // what the file lacks
  bool Written = false;
  bool LegacyAliasPresent = false;  // an alias line, which the function now overrides
  bool Repaired = false;            // the start of a block that a cut write left is dropped
  bool Exists = false;
  std::string Text;           // the whole file as it is to be, or nothing where it stays as it is
  size_t Kept = 0;            // the bytes of the file that Text starts with
  mode_t Permissions = 0644;  // those of the file that is there
};

// What AddAliasCommand would add, without writing it. Whatever would make it fail is found here, before anything
// else is done: the lock file is made, an existing file is opened for writing, and the test of
// PrintAliasFileSourceInstructions is made when those are due.
Result<AliasUpdate> PlanAliasCommand(std::string_view configDir, std::string_view command);
// Reads the file afresh, as another shell may have added lines since it was planned.
Result<AliasUpdate> AddAliasCommand(std::string_view configDir, std::string_view command);

// The file's text. A missing file is an error that passes os::IsNotExist.
Result<std::string> ReadAliasFile(std::string_view path);

// Refuses to recommend a file that others may write to.
Status PrintAliasFileSourceInstructions(const qxio::IO& io, std::string_view path, std::string_view command,
                                        bool alreadySourced);

}  // namespace qx::command
