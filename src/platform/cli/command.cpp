/*
 * Holds the tree of commands and looks up subcommands and flags in it. A parent owns its children
 * and each child points back up, which is how Path, Root and AllFlags climb. Subcommands that were
 * put off are added by the first Commands or FindCommand, so both call addPending before they read
 * the list.
 */
#include "platform/cli/command.h"

#include <algorithm>
#include <utility>

#include "base/list/list.h"
#include "base/text/strings.h"

namespace qx::cli {
namespace {

// Keeps the list sorted. A name that is already there wins.
void merge(std::vector<Flag*>& flags, const FlagSet& set) {
  for (const auto& flag : set.All()) {
    const auto place = std::ranges::lower_bound(flags, flag->Name, {}, &Flag::Name);
    if (place == flags.end() || (*place)->Name != flag->Name) flags.insert(place, flag.get());
  }
}

}  // namespace

Command::~Command() = default;

Command& Command::AddCommand(Info about) {
  // Each child has its own allocation, so the returned reference stays valid when the vector
  // grows.
  Command& child = *commands_.emplace_back(std::make_unique<Command>(std::move(about)));
  child.parent_ = this;
  return child;
}

// For "get <item>" this is "get". It is a view into About.Use, so it lasts only while that is
// unchanged.
std::string_view Command::Name() const { return text::Cut(About.Use, " ").Before; }

std::string Command::Path() const {
  return parent_ == nullptr ? std::string(Name()) : fmt::format("{} {}", parent_->Path(), Name());
}

Command& Command::Root() { return parent_ == nullptr ? *this : parent_->Root(); }

void Command::addPending() {
  // pending_ is emptied before the function runs, so it runs once, even if it looks up subcommands
  // of this same command.
  if (const auto add = std::exchange(pending_, nullptr)) add(*this);
}

std::vector<Command*> Command::Commands() {
  addPending();
  std::vector<Command*> commands;
  for (const auto& command : commands_) commands.push_back(command.get());
  std::ranges::sort(commands, {}, &Command::Name);
  return commands;
}

Command* Command::FindCommand(std::string_view word) {
  addPending();
  for (const auto& command : commands_) {
    if (command->Name() == word || list::Contains(command->About.Aliases, word)) return command.get();
  }
  return nullptr;
}

std::vector<Flag*> Command::OwnFlags() const {
  std::vector<Flag*> flags;
  merge(flags, Flags);
  merge(flags, PersistentFlags);
  return flags;
}

std::vector<Flag*> Command::AllFlags() const {
  std::vector<Flag*> flags = OwnFlags();
  // The nearest ancestor is merged first, so its flag hides one of the same name further up.
  for (const Command* above = parent_; above != nullptr; above = above->parent_) merge(flags, above->PersistentFlags);
  return flags;
}

Flag* Command::FindFlag(std::string_view name) const {
  for (Flag* flag : AllFlags()) {
    if (flag->Name == name) return flag;
  }
  return nullptr;
}

Flag* Command::FindShorthand(char letter) const {
  for (Flag* flag : AllFlags()) {
    // Zero marks a flag without a shorthand, so it must not match.
    if (letter != 0 && flag->Options.Short == letter) return flag;
  }
  return nullptr;
}

bool Command::Given(std::string_view name) const {
  const Flag* flag = FindFlag(name);
  return flag != nullptr && flag->Given;
}

}  // namespace qx::cli
