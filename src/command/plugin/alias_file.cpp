#include "command/plugin/alias_file.h"

#include "base/os/env.h"
#include "base/os/error.h"
#include "base/os/path.h"
#include "base/text/strings.h"
#include "core/safety/safety.h"
#include "state/config/config.h"
#include "terminal/output/color.h"

namespace qx::command {
namespace {

constexpr std::string_view kSourcedVariable = "QX_PLUGIN_ALIASES_SOURCED";

bool usesFunctions() {
  const std::optional<ShellInfo> shell = GetShellInfo();
  return shell == kBash || shell == kZsh;
}

std::string aliasLine(std::string_view command) { return fmt::format("alias {0}=\"qx plugin run -- {0}\"\n", command); }

Status append(const std::string& path, std::string_view text) {
  os::File file = QX_TRY(os::File::Open(path, O_WRONLY | O_CREAT | O_APPEND, 0644));
  QX_TRY(file.Write(text));
  return file.Close();
}

}  // namespace

std::optional<ShellInfo> GetShellInfo() {
  const std::string name = path::Base(os::Getenv("SHELL"));
  for (const ShellInfo& shell : {kBash, kZsh, kFish}) {
    if (shell.ShellName == name) return shell;
  }
  return std::nullopt;
}

Result<std::string> AliasFilePath(std::string_view configDir) {
  return path::Join(QX_TRY(config::Directory(configDir)), "plugins.sh");
}

bool AliasesSourced() {
  const std::string value = os::Getenv(kSourcedVariable);
  return !value.empty() && value != "false" && value != "0";
}

std::string GetAliasCommand(std::string_view command) {
  if (!usesFunctions()) return aliasLine(command);
  return fmt::format("{0}() {{\n    qx plugin run -- {0} \"$@\"\n}}\n", command);
}

Result<AliasUpdate> PlanAliasCommand(std::string_view configDir, std::string_view command) {
  AliasUpdate update{QX_TRY(AliasFilePath(configDir))};
  const Result<std::string> read = os::ReadFile(update.Path);
  if (!read && !os::IsNotExist(read.error())) return read.error();
  const std::string existing = read.value_or("");

  update.LegacyAliasPresent = usesFunctions() && text::Contains(existing, aliasLine(command));
  std::string alias = GetAliasCommand(command);
  if (update.LegacyAliasPresent)
    alias.insert(0, fmt::format("unalias {0} 2>/dev/null\nunset -f {0} 2>/dev/null\n", command));

  if (!text::Contains(existing, kSourcedVariable)) update.Addition += fmt::format("export {}=1\n", kSourcedVariable);
  if (!text::Contains(existing, alias)) update.Addition += alias;
  if (update.Addition.empty()) return update;

  if (!existing.empty() && !existing.ends_with('\n')) update.Addition.insert(0, "\n");
  if (read) QX_TRY(os::File::Open(update.Path, O_WRONLY | O_APPEND));
  return update;
}

Result<AliasUpdate> AddAliasCommand(std::string_view configDir, std::string_view command) {
  AliasUpdate update = QX_TRY(PlanAliasCommand(configDir, command));
  if (update.Addition.empty()) return update;
  QX_TRY(append(update.Path, update.Addition));
  update.Written = true;
  return update;
}

Status PrintAliasFileSourceInstructions(const qxio::IO& io, std::string_view path, std::string_view command,
                                        bool alreadySourced) {
  QX_TRY(safety::AssertOnlyCurrentUserCanWrite(path));

  const std::string word = text::ShellQuote(path);
  std::string shown = "source " + word;
  std::string_view how = "You can do so by running the following command:";
  const std::optional<ShellInfo> shell = GetShellInfo();
  if (!alreadySourced && shell) {
    // Double quotes would expand what the path's own quotes protect.
    const std::string line = word == path ? '"' + shown + '"' : text::ShellQuote(shown);
    shown = fmt::format("echo {0} >> {1} && source {1}", line, shell->RCFile);
  } else if (!alreadySourced) {
    how =
        "You can do so by adding the command below to your shell RC file or profile (e.g. ~/.zshrc, ~/.bashrc, "
        "~/.bash_profile, ~/.config/fish/config.fish):";
  }
  QX_TRY(io.Stdout().Print("The last step is to set up an alias for {}.\n{}\n\n  {}\n\n", command, how, shown));
  return io.Stdout().UnsafeRaw().Print("Afterwards, run any {} command to see it in action!\n", output::kBold(command));
}

}  // namespace qx::command
