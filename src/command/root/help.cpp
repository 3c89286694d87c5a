#include "command/root/help.h"

#include <algorithm>

#include "base/os/file.h"
#include "base/text/quote.h"
#include "base/text/strings.h"
#include "platform/cli/parse.h"
#include "platform/cli/usage.h"

namespace qx::command {
namespace {

using Commands = std::vector<cli::Command*>;

constexpr std::string_view kHelpCommand = "help";
constexpr size_t kMinNameWidth = 11;
constexpr int kDefaultColumns = 150;

// These lead a listing, in the order of an object's life.
constexpr std::string_view kOperationOrder[] = {"create", "add",    "provision", "confirm",    "get",    "edit",
                                                "grant",  "revoke", "suspend",   "reactivate", "delete", "list"};

void crudlSort(Commands& commands) {
  std::ranges::stable_sort(
      commands, {}, [](const cli::Command* command) { return std::ranges::find(kOperationOrder, command->Name()); });
}

std::string commandSection(std::string_view title, const Commands& commands, size_t nameWidth) {
  std::string section(title);
  for (const cli::Command* command : commands) {
    section += fmt::format("\n  {:<{}} {}", command->Name(), nameWidth, command->About.Short);
  }
  return section;
}

void listCommands(cli::Command& group, std::vector<std::string>& sections) {
  Commands management;
  Commands operations;
  size_t nameWidth = kMinNameWidth;
  for (cli::Command* command : group.Commands()) {
    nameWidth = std::max(nameWidth, command->Name().size());
    if (command->About.Hidden || command->Name() == kHelpCommand) continue;
    (command->HasCommands() ? management : operations).push_back(command);
  }
  crudlSort(operations);
  if (!management.empty()) sections.push_back(commandSection("Management Commands:", management, nameWidth));
  if (!operations.empty()) sections.push_back(commandSection("Commands:", operations, nameWidth));
}

size_t wrapWidth() { return os::Stdin().Columns().value_or(kDefaultColumns) - 1; }

class helpCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    root_ = &cmd.Root();
    cmd.About = {.Use = std::string(kHelpCommand), .Short = "Get help for a command"};
    Bind(Arg(topic_, {.Use = "[command]", .Optional = true}));
  }

  Status Run() override {
    const cli::Match match = cli::Find(*root_, topic_);
    if (!match.Unknown) return deps_.IO().Stdout().Write(HelpText(*match.Found));
    std::vector<std::string> words;
    for (const std::string& word : topic_) words.push_back(BackQuote(word));
    QX_TRY(deps_.IO().Stderr().Print("Unknown help topic [{}]\n", text::Join(words, " ")));
    return deps_.IO().Stdout().Write(UsageText(*root_));
  }

 private:
  cli::Command* root_ = nullptr;
  std::vector<std::string> topic_;
};

}  // namespace

std::string UsageText(cli::Command& command) {
  const cli::Info& about = command.About;
  const bool isGroup = command.HasCommands();
  const bool isRoot = command.Parent() == nullptr;

  std::vector<std::string> sections;
  sections.push_back("Usage:  " + (isGroup ? command.Path() + " [command] [flags]" : cli::UseLine(command)));
  if (!isGroup && !about.Aliases.empty()) {
    sections.push_back(fmt::format("Aliases:\n  {}, {}", command.Name(), text::Join(about.Aliases, ", ")));
  }
  if (!about.Example.empty()) sections.push_back("Examples:\n" + about.Example);
  listCommands(command, sections);
  sections.push_back((isRoot ? "Global Flags:\n" : "Flags:\n") + cli::FlagUsages(command.OwnFlags(), wrapWidth()));
  if (!isRoot) {
    sections.push_back(
        fmt::format("To list the global flags available on every command, run  '{} --help'.", command.Root().Name()));
  }
  if (isGroup) {
    sections.push_back(fmt::format("Run '{} [command] --help' for more information on the command.", command.Path()));
  }
  return text::Join(sections, "\n\n") + "\n";
}

std::string HelpText(cli::Command& command) {
  const cli::Info& about = command.About;
  const std::string description = about.MakeLong ? about.MakeLong() : about.Long;
  return fmt::format("{}\n\n{}", text::TrimRight(description.empty() ? about.Short : description, " \n"),
                     UsageText(command));
}

void RegisterHelp(cli::Command& parent, Dependencies& deps) { Add<helpCommand>(parent, deps); }

}  // namespace qx::command
