#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "platform/cli/flags.h"

namespace qx::cli {

struct Info {
  std::string Use;  // the name, then the words of the arguments
  std::vector<std::string> Aliases;
  std::string Short;
  std::string Long;
  std::string Example;  // shown as written
  bool Hidden = false;
  // In place of Long, for a text that names what the flags or the environment choose: made only when it is shown.
  std::function<std::string()> MakeLong;
};

// A positional argument as declared: its words in the use line, and the kind of object that it may name, or empty.
struct Argument {
  std::string Use;
  std::string_view Names;
};

// A node of the command tree. One without a Run hook is a group, and only leads to its subcommands.
class Command {
 public:
  using Hook = std::function<Status(std::span<const std::string> args)>;

  explicit Command(Info about = {}) : About(std::move(about)) {}
  Command(const Command&) = delete;
  ~Command();

  Info About;
  FlagSet Flags;
  FlagSet PersistentFlags;  // also those of every command below, unless it declares the same name
  std::vector<Argument> Arguments;

  Hook PreRun;  // takes the arguments, before required flags are checked
  Hook Run;

  Command& AddCommand(Info about = {});

  // Puts off adding the subcommands until someone asks for them, so that a run pays only for the groups it enters.
  void AddCommandsOnDemand(std::function<void(Command&)> add) { pending_ = std::move(add); }

  // Declares --help and -h.
  void AddHelpFlag(std::string usage) { Flags.Add("help", helpWanted_, std::move(usage), {.Short = 'h'}); }
  bool HelpWanted() const { return helpWanted_; }

  std::string_view Name() const;
  std::string Path() const;  // the names from the root down, such as "qx item get"
  Command* Parent() const { return parent_; }
  Command& Root();

  bool HasCommands() const { return pending_ || !commands_.empty(); }
  std::vector<Command*> Commands();             // sorted by name
  Command* FindCommand(std::string_view word);  // by name or alias

  // The flags declared here, and those with the inherited ones added; both sorted by name.
  std::vector<Flag*> OwnFlags() const;
  std::vector<Flag*> AllFlags() const;

  // Among AllFlags, or null.
  Flag* FindFlag(std::string_view name) const;
  Flag* FindShorthand(char letter) const;

  // Whether the flag was on the command line.
  bool Given(std::string_view name) const;

 private:
  void addPending();

  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> commands_;
  std::function<void(Command&)> pending_;
  bool helpWanted_ = false;
};

}  // namespace qx::cli
