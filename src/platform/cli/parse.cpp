#include "platform/cli/parse.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::cli {
namespace {

using Words = std::span<const std::string>;

bool isFlag(std::string_view word) { return word.size() > 1 && word.starts_with('-'); }

const std::string& take(Words& words) {
  const std::string& first = words.front();
  words = words.subspan(1);
  return first;
}

// While subcommands are still to come, a flag that is unknown here may be one of theirs.
bool mayTakeValue(const Command& command, std::string_view word) {
  if (text::Contains(word, '=')) return false;
  if (AwaitsValue(command, word) != nullptr) return true;
  if (word.starts_with("--")) return command.FindFlag(word.substr(2)) == nullptr;
  return word.size() == 2 && command.FindShorthand(word[1]) == nullptr;
}

Status set(Flag& flag, std::string_view text) {
  flag.Given = true;
  QX_TRY(flag.Target->Set(text), "invalid argument {} for \"--{}\" flag", Quote(text), flag.Name);
  return {};
}

Status parseLong(const Command& command, std::string_view word, Words& rest) {
  const auto [name, value, hasValue] = text::Cut(word.substr(2), "=");
  Flag* flag = command.FindFlag(name);
  if (flag == nullptr) return Fail("unknown flag: --{}", name);
  if (hasValue) return set(*flag, value);
  if (!flag->NeedsValue()) return set(*flag, *flag->Options.Bare);
  if (rest.empty()) return Fail("flag needs an argument: --{}", name);
  return set(*flag, take(rest));
}

Status parseLetters(const Command& command, std::string_view word, Words& rest) {
  for (std::string_view letters = word.substr(1); !letters.empty(); letters.remove_prefix(1)) {
    Flag* flag = command.FindShorthand(letters.front());
    if (flag == nullptr) {
      return Fail("unknown shorthand flag: {} in {}", QuoteRune(text::DecodeRune(letters).Rune),
                  text::Cut(word, "=").Before);
    }
    const std::string_view after = letters.substr(1);
    if (after.starts_with('=')) return set(*flag, after.substr(1));
    if (!flag->NeedsValue()) {
      QX_TRY(set(*flag, *flag->Options.Bare));
    } else if (!after.empty()) {
      return set(*flag, after);
    } else if (!rest.empty()) {
      return set(*flag, take(rest));
    } else {
      return Fail("flag needs an argument: -{}", letters.front());
    }
  }
  return {};
}

Error unknownCommand(const Command& group, std::string_view word) {
  return Fail("unknown command {} for {}", Quote(word), Quote(group.Path()));
}

Status checkRequired(const Command& command) {
  std::vector<std::string> missing;
  for (const Flag* flag : command.AllFlags()) {
    if (flag->Options.Required && !flag->Given) missing.push_back(Quote(flag->Name));
  }
  if (missing.empty()) return {};
  return Fail("required flag(s) {} not set", text::Join(missing, ", "));
}

}  // namespace

Flag* AwaitsValue(const Command& command, std::string_view word) {
  if (!isFlag(word)) return nullptr;
  if (word.starts_with("--")) {
    Flag* flag = command.FindFlag(word.substr(2));
    return flag != nullptr && flag->NeedsValue() ? flag : nullptr;
  }
  for (size_t i = 1; i < word.size(); ++i) {
    Flag* flag = command.FindShorthand(word[i]);
    if (flag == nullptr) break;
    if (flag->NeedsValue()) return i + 1 == word.size() ? flag : nullptr;
  }
  return nullptr;
}

Match Find(Command& root, Words args) {
  Match match{.Found = &root};
  while (!args.empty() && args.front() != "--" && match.Found->HasCommands()) {
    const std::string& word = args.front();
    if (isFlag(word)) {
      match.Rest.push_back(take(args));
      if (!args.empty() && mayTakeValue(*match.Found, word)) match.Rest.push_back(take(args));
    } else if (Command* child = match.Found->FindCommand(word)) {
      match.Found = child;
      take(args);
    } else {
      if (!match.Found->Run) match.Unknown = match.Rest.size();
      break;
    }
  }
  match.Rest.insert(match.Rest.end(), args.begin(), args.end());
  return match;
}

Result<std::vector<std::string>> ParseFlags(Command& command, Words args) {
  std::vector<std::string> positional;
  while (!args.empty()) {
    const std::string& word = take(args);
    if (word == "--") break;
    if (!isFlag(word)) {
      positional.push_back(word);
      continue;
    }
    const Status parsed = word.starts_with("--") ? parseLong(command, word, args) : parseLetters(command, word, args);
    if (!parsed) return FlagError(parsed.error());
  }
  positional.insert(positional.end(), args.begin(), args.end());
  return positional;
}

Result<std::vector<std::string>> Parse(const Match& match) {
  Command& command = *match.Found;
  if (match.Unknown) {
    // A mistyped flag may have swallowed the real name; those after the word belong to a command we don't know.
    QX_TRY(ParseFlags(command, Words(match.Rest).first(*match.Unknown)));
    return unknownCommand(command, match.Rest[*match.Unknown]);
  }
  std::vector<std::string> args = QX_TRY(ParseFlags(command, match.Rest));
  if (!command.Run && !args.empty()) return unknownCommand(command, args.front());
  return args;
}

Status RunHooks(const Command& command, Words args) {
  if (command.PreRun) QX_TRY(command.PreRun(args));
  QX_TRY(checkRequired(command));
  return command.Run(args);
}

}  // namespace qx::cli
