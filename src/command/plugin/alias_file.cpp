#include "command/plugin/alias_file.h"

#include "base/os/env.h"
#include "base/os/error.h"
#include "base/os/path.h"
#include "base/os/pending_file.h"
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

std::string functionBlock(std::string_view command) {
  return fmt::format("{0}() {{\n    qx plugin run -- {0} \"$@\"\n}}\n", command);
}

std::string legacyRemoval(std::string_view command) {
  return fmt::format("unalias {0} 2>/dev/null\nunset -f {0} 2>/dev/null\n", command);
}

// The command that a block of ours names, once the text holds the whole name.
std::string_view blockCommand(std::string_view block) {
  for (const std::string_view start : {"unalias ", "unset -f ", "alias "}) {
    if (!block.starts_with(start)) continue;
    block.remove_prefix(start.size());
    const size_t end = block.find_first_of(" =\n");
    return end == std::string_view::npos ? std::string_view() : block.substr(0, end);
  }
  const size_t end = block.find("(");
  const std::string_view name = block.substr(0, end == std::string_view::npos ? 0 : end);
  return text::Contains(name, ' ') || text::Contains(name, '\n') ? std::string_view() : name;
}

// Whether the text is the start of a line that we write, but not the whole of it.
bool isCutBlock(std::string_view tail) {
  const std::string sourced = fmt::format("export {}=1\n", kSourcedVariable);
  std::vector<std::string> blocks = {sourced};
  if (const std::string_view command = blockCommand(tail); !command.empty()) {
    const std::string removal = legacyRemoval(command);
    const std::string_view unset = text::Cut(removal, "\n").After;
    blocks.insert(blocks.end(), {functionBlock(command), aliasLine(command), removal, std::string(unset)});
  } else if (tail.size() <= std::string_view("export ").size()) {
    return false;
  }
  return std::ranges::any_of(blocks, [&](const std::string& block) {
    return block.size() > tail.size() && std::string_view(block).starts_with(tail);
  });
}

// Earlier versions appended with one write, and one cut short (a full disk, a file-size limit) left the start of a
// block, such as "gh() {", which no shell can source and which what followed would continue. That start is dropped,
// from one of the last three lines on; anything else stays as it is.
std::string_view withoutCutBlock(std::string_view existing) {
  for (size_t end = existing.size(), line = 0; end > 0 && line < 3; ++line) {
    const size_t newline = end < 2 ? std::string_view::npos : existing.rfind('\n', end - 2);
    end = newline == std::string_view::npos ? 0 : newline + 1;
    if (isCutBlock(existing.substr(end))) return existing.substr(0, end);
  }
  return existing;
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
  return usesFunctions() ? functionBlock(command) : aliasLine(command);
}

Result<AliasUpdate> PlanAliasCommand(std::string_view configDir, std::string_view command) {
  AliasUpdate update{QX_TRY(AliasFilePath(configDir))};
  const Result<std::string> read = os::ReadFile(update.Path);
  if (!read && !os::IsNotExist(read.error())) return read.error();
  const std::string whole = read.value_or("");
  const std::string_view existing = withoutCutBlock(whole);
  update.Repaired = existing.size() != whole.size();

  update.LegacyAliasPresent = usesFunctions() && text::Contains(existing, aliasLine(command));
  std::string alias = GetAliasCommand(command);
  if (update.LegacyAliasPresent) alias.insert(0, legacyRemoval(command));

  if (!text::Contains(existing, kSourcedVariable)) update.Addition += fmt::format("export {}=1\n", kSourcedVariable);
  if (!text::Contains(existing, alias)) update.Addition += alias;
  if (update.Addition.empty() && !update.Repaired) return update;

  if (!existing.empty() && !existing.ends_with('\n')) update.Addition.insert(0, "\n");
  update.Text = std::string(existing) + update.Addition;
  if (read) {
    update.Permissions = QX_TRY(os::Stat(update.Path)).Permissions();
    QX_TRY(os::File::Open(update.Path, O_WRONLY | O_APPEND));
  }
  return update;
}

Result<AliasUpdate> AddAliasCommand(std::string_view configDir, std::string_view command) {
  const std::string path = QX_TRY(AliasFilePath(configDir));
  // Two inits at once would each replace the file with their own addition.
  const os::File lock = QX_TRY(safety::LockForUpdate(path));
  AliasUpdate update = QX_TRY(PlanAliasCommand(configDir, command));
  if (update.Text.empty()) return update;
  // A link that the user made, say into a directory of their own start-up files, stays one: its target is what the
  // file was written through before, and is what gets replaced.
  std::string target = path;
  if (const Result<os::FileInfo> info = os::Lstat(path); info && info->IsSymlink()) {
    target = QX_TRY(path::Resolve(path), "cannot follow the link {}", path);
  }
  // Whole, beside it and then renamed over it, so that a cut write leaves the old file for every shell that sources it.
  os::PendingFile file = QX_TRY(os::PendingFile::Create(target));
  QX_TRY(file.Content().Write(update.Text));
  QX_TRY(file.Replace(target, update.Permissions));
  update.Written = !update.Addition.empty();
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
