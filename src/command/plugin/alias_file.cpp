#include "command/plugin/alias_file.h"

#include <array>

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

// Far beyond what qx writes for every plugin in every shell, so that a larger file is not ours to read.
constexpr size_t kMaxSize = 1 << 20;

std::string exportLine() { return fmt::format("export {}=1\n", kSourcedVariable); }

std::string unaliasLine(std::string_view command) { return fmt::format("unalias {} 2>/dev/null\n", command); }

std::string unsetLine(std::string_view command) { return fmt::format("unset -f {} 2>/dev/null\n", command); }

std::string legacyRemoval(std::string_view command) { return unaliasLine(command) + unsetLine(command); }

// Whether the text could be the start of a command's name, or all of it.
bool isNameStart(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || text::Contains("._+-@:", c);
  });
}

// The commands whose old alias line the text holds.
std::vector<std::string> aliasedCommands(std::string_view text) {
  std::vector<std::string> commands;
  for (std::string& line : text::Lines(text)) {
    std::string name(text::Cut(text::Cut(line, "alias ").After, "=").Before);
    if (line.starts_with("alias ") && aliasLine(name) == line + '\n') commands.push_back(std::move(name));
  }
  return commands;
}

// Whether a block that we write where `before` ends could start with `cut` and be longer. The blocks are those that
// an addition is made of, in its order: the export line, which comes first, an alias line, a function, and the two
// lines before a function that drop a command's old alias line, which only follow that line. A name that is cut short
// could be any command's.
bool isCutBlock(std::string_view before, std::string_view cut) {
  const auto cuts = [&](std::string_view block) { return block.size() > cut.size() && block.starts_with(cut); };
  if (!text::Contains(before, kSourcedVariable)) return cuts(exportLine());
  if (isNameStart(cut)) return true;
  if (cut.starts_with("alias ")) {
    const std::string_view rest = cut.substr(std::string_view("alias ").size());
    if (isNameStart(rest) || cuts(aliasLine(text::Cut(rest, "=").Before))) return true;
  }
  if (const size_t open = cut.find('('); open != std::string_view::npos && isNameStart(cut.substr(0, open))) {
    if (cuts(functionBlock(cut.substr(0, open)))) return true;
  }
  return std::ranges::any_of(aliasedCommands(before), [&](const std::string& command) {
    return cuts(unaliasLine(command)) || (before.ends_with(unaliasLine(command)) && cuts(unsetLine(command)));
  });
}

// Earlier versions appended with one write, and so does a write in place; one cut short (a full disk, a file-size
// limit, a power cut) left the start of a block, such as "gh() {", which no shell can source and which what followed
// would continue. That block is dropped; whole lines outside a function, which a shell reads as they are, stay, and so
// does every line that we would not have written there. A function takes three lines, so the block starts on one of
// the last three.
std::string_view withoutCutBlock(std::string_view existing) {
  std::vector<size_t> starts;
  for (size_t end = existing.size(); end > 0 && starts.size() < 3;) {
    const size_t newline = end < 2 ? std::string_view::npos : existing.rfind('\n', end - 2);
    end = newline == std::string_view::npos ? 0 : newline + 1;
    starts.push_back(end);
  }
  for (auto start = starts.rbegin(); start != starts.rend(); ++start) {
    if (isCutBlock(existing.substr(0, *start), existing.substr(*start))) return existing.substr(0, *start);
  }
  return existing;
}

// Each step leaves what a shell can source, or a cut block that the next run drops: the file without its cut block,
// then a growing start of the addition.
Status writeInPlace(const AliasUpdate& update) {
  if (!update.Exists) {
    // Made empty first, so that the writes below are those of a file that is there.
    os::File made = QX_TRY(os::File::Open(update.Path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, update.Permissions));
    QX_TRY(made.Sync());
    QX_TRY(made.Close());
    QX_TRY(os::SyncDirectory(path::Dir(update.Path)));
  }
  os::File file = QX_TRY(os::OpenRegular(update.Path, O_WRONLY));
  QX_TRY(file.Truncate(static_cast<int64_t>(update.Kept)));
  QX_TRY(file.Seek(static_cast<int64_t>(update.Kept)));
  QX_TRY(file.Write(std::string_view(update.Text).substr(update.Kept)));
  QX_TRY(file.Sync());
  return file.Close();
}

// Whether a replacement failed for its name alone, which a write in place does not need; a full disk, say, would fail
// that as well, and only leave a cut.
bool cannotRename(const Error& error) {
  return std::ranges::any_of(std::array{EBUSY, EPERM, EACCES, EXDEV, EROFS, EMLINK},
                             [&](int code) { return os::HasCode(error, code); });
}

Status replace(const AliasUpdate& update) {
  // Even a temporary that never gets its name could not be removed from there.
  if (os::KeepsEntries(path::Dir(update.Path))) return os::SystemError("rename", update.Path, EPERM);
  os::PendingFile file = QX_TRY(os::PendingFile::Create(update.Path));
  QX_TRY(file.Content().Write(update.Text));
  return file.Replace(update.Path, update.Permissions);
}

// "source <path>" as one word of the shell. Double quotes would expand what the path's own quotes protect.
std::string sourceWord(std::string_view path) {
  const std::string word = text::ShellQuote(path);
  const std::string shown = "source " + word;
  return word == path ? '"' + shown + '"' : text::ShellQuote(shown);
}

Result<AliasUpdate> plan(std::string path, std::string_view command) {
  AliasUpdate update{std::move(path)};
  const Result<std::string> read = ReadAliasFile(update.Path);
  if (!read && !os::IsNotExist(read.error())) return read.error();
  update.Exists = read.ok();
  const std::string whole = read.value_or("");
  const std::string_view existing = withoutCutBlock(whole);
  update.Repaired = existing.size() != whole.size();
  update.Kept = existing.size();

  update.LegacyAliasPresent = usesFunctions() && text::Contains(existing, aliasLine(command));
  std::string alias = GetAliasCommand(command);
  if (update.LegacyAliasPresent) alias.insert(0, legacyRemoval(command));

  if (!text::Contains(existing, kSourcedVariable)) update.Addition += exportLine();
  if (!text::Contains(existing, alias)) update.Addition += alias;
  if (update.Addition.empty() && !update.Repaired) return update;

  if (!existing.empty() && !existing.ends_with('\n')) update.Addition.insert(0, "\n");
  update.Text = std::string(existing) + update.Addition;
  if (update.Exists) update.Permissions = QX_TRY(os::Stat(update.Path)).Permissions();
  return update;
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

std::string ShownConfigPath(std::string_view configDir, std::string_view file) {
  // The help cannot fail: a directory that cannot be found is named as the default is in most homes.
  const std::string given(configDir.empty() ? os::Getenv("QX_CONFIG_DIR") : configDir);
  const std::string path = path::Join(config::DirectoryPath(given).value_or("~/.config/qx"), file);
  const std::string home = os::HomeDir().value_or("") + "/";
  if (home.size() > 1 && path.starts_with(home)) return "~/" + path.substr(home.size());
  return path;
}

std::string SourceCommandWord(std::string_view configDir) {
  const std::string shown = ShownConfigPath(configDir, "plugins.sh");
  if (const std::string_view rest = std::string_view(shown).substr(2);
      shown.starts_with("~/") && text::ShellQuote(rest) == rest) {
    // A tilde that the start-up file expands, as the quotes keep it from echo.
    return fmt::format("\"source {}\"", shown);
  }
  return sourceWord(shown.starts_with("~/") ? path::Join(os::HomeDir().value_or("~"), shown.substr(2)) : shown);
}

bool AliasesSourced() {
  const std::string value = os::Getenv(kSourcedVariable);
  return !value.empty() && value != "false" && value != "0";
}

std::string GetAliasCommand(std::string_view command) {
  return usesFunctions() ? functionBlock(command) : aliasLine(command);
}

Result<AliasUpdate> PlanAliasCommand(std::string_view configDir, std::string_view command) {
  std::string path = QX_TRY(AliasFilePath(configDir));
  // Taken once here, so that its file is made before anything else changes.
  const os::File lock = QX_TRY(safety::LockForUpdate(path));
  AliasUpdate update = QX_TRY(plan(std::move(path), command));
  if (!update.Text.empty() && update.Exists) QX_TRY(os::OpenRegular(update.Path, O_WRONLY));
  // The test of the closing instructions, made while nothing has changed yet.
  if (update.Exists && (!AliasesSourced() || !update.Addition.empty())) {
    QX_TRY(safety::AssertOnlyCurrentUserCanWrite(update.Path));
  }
  return update;
}

Result<AliasUpdate> AddAliasCommand(std::string_view configDir, std::string_view command) {
  std::string path = QX_TRY(AliasFilePath(configDir));
  // Two inits at once would each replace the file with their own addition.
  const os::File lock = QX_TRY(safety::LockForUpdate(path));
  AliasUpdate update = QX_TRY(plan(std::move(path), command));
  if (update.Text.empty()) return update;
  // Whole, beside it and then renamed over it, so that a cut write leaves the old file for every shell that sources it.
  // A file that cannot be renamed over, such as one mounted in its place or one in a directory whose entries cannot be
  // replaced, is written in place, as it only grows; a missing one is made there in place.
  if (const Status replaced = replace(update); !replaced) {
    if (!cannotRename(replaced.error())) {
      return Fail("cannot write the alias file {}: {}", Quote(update.Path), replaced.error());
    }
    QX_TRY(writeInPlace(update), "cannot write the alias file {}", Quote(update.Path));
  }
  update.Written = !update.Addition.empty();
  return update;
}

Result<std::string> ReadAliasFile(std::string_view path) { return safety::ReadSharedFile(path, kMaxSize); }

Status PrintAliasFileSourceInstructions(const qxio::IO& io, std::string_view path, std::string_view command,
                                        bool alreadySourced) {
  QX_TRY(safety::AssertOnlyCurrentUserCanWrite(path));

  std::string shown = "source " + text::ShellQuote(path);
  std::string_view how = "You can do so by running the following command:";
  const std::optional<ShellInfo> shell = GetShellInfo();
  if (!alreadySourced && shell) {
    shown = fmt::format("echo {0} >> {1} && source {1}", sourceWord(path), shell->RCFile);
  } else if (!alreadySourced) {
    how =
        "You can do so by adding the command below to your shell RC file or profile (e.g. ~/.zshrc, ~/.bashrc, "
        "~/.bash_profile, ~/.config/fish/config.fish):";
  }
  QX_TRY(io.Stdout().Print("The last step is to set up an alias for {}.\n{}\n\n  {}\n\n", command, how, shown));
  return io.Stdout().UnsafeRaw().Print("Afterwards, run any {} command to see it in action!\n", output::kBold(command));
}

}  // namespace qx::command
