#include "platform/prompt/prompt.h"

#include <algorithm>
#include <vector>

#include "base/os/env.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "platform/prompt/console.h"

namespace qx::prompt {
namespace {

constexpr std::string_view kBold = "1";
constexpr std::string_view kBoldGreen = "1;32";
constexpr std::string_view kHighlight = "1;39";
constexpr std::string_view kCyan = "36";
constexpr std::string_view kRed = "31";

// A pasted key would otherwise fill the screen with asterisks.
constexpr size_t kLongestMask = 40;

std::string paint(std::string_view attributes, std::string_view text) {
  if (!os::Getenv("NO_COLOR").empty() || os::Getenv("TERM") == "dumb") return std::string(text);
  return fmt::format("\x1b[{}m{}\x1b[0m", attributes, text);
}

std::string heading(std::string_view message, std::string_view icon = "?") {
  const std::string start = icon.empty() ? "" : paint(kBoldGreen, icon) + " ";
  return start + paint(kBold, message) + " ";
}

std::string helpLines(std::string_view help) { return paint(kCyan, help) + "\n"; }

// The text being typed, and the place of the cursor in it.
class Line {
 public:
  void Apply(const Keystroke& key) {
    const size_t previous = cursor_ - (cursor_ > 0);
    switch (key.Kind) {
      case Key::kCharacter: runes_.insert(cursor_++, 1, key.Rune); break;
      case Key::kBackspace: eraseBackTo(previous); break;
      case Key::kDelete:
      case Key::kEndOfInput: runes_.erase(cursor_, 1); break;
      case Key::kLeft: cursor_ = previous; break;
      case Key::kRight: cursor_ = std::min(cursor_ + 1, runes_.size()); break;
      case Key::kHome: cursor_ = 0; break;
      case Key::kEnd: cursor_ = runes_.size(); break;
      case Key::kEraseWord: eraseBackTo(wordStart()); break;
      case Key::kEraseToStart: eraseBackTo(0); break;
      case Key::kEraseToEnd: runes_.resize(cursor_); break;
      default: break;
    }
  }

  bool Empty() const { return runes_.empty(); }
  std::string Text() const { return text::FromRunes(runes_); }
  std::string BeforeCursor() const { return text::FromRunes(runes_.substr(0, cursor_)); }
  std::string AfterCursor() const { return text::FromRunes(runes_.substr(cursor_)); }

 private:
  size_t wordStart() const {
    size_t start = cursor_;
    while (start > 0 && runes_[start - 1] == ' ') --start;
    while (start > 0 && runes_[start - 1] != ' ') --start;
    return start;
  }

  void eraseBackTo(size_t start) {
    runes_.erase(start, cursor_ - start);
    cursor_ = start;
  }

  std::u32string runes_;
  size_t cursor_ = 0;
};

class TextPrompt {
 public:
  explicit TextPrompt(const Question& question) : question_(question) {}

  Status Draw(Console& console) const {
    std::string top = showHelp_ ? helpLines(question_.Help) : "";
    if (refused_) top += paint(kRed, "An answer is required.") + "\n";
    top += heading(question_.Message);
    if (!question_.Help.empty() && !showHelp_) top += paint(kCyan, "[? for help]") + " ";
    return console.Draw(top + shown(line_.BeforeCursor()), shown(line_.AfterCursor()));
  }

  // Whether the question has been answered.
  Result<bool> Handle(const Keystroke& key) {
    if (key.Kind == Key::kEndOfInput && line_.Empty()) return io::ErrEOF;
    if (key.Kind != Key::kEnter) {
      line_.Apply(key);
      return false;
    }
    // Only a lone "?" asks for help, so that an answer can begin with one.
    if (!question_.Help.empty() && !showHelp_ && line_.Text() == "?") {
      showHelp_ = true;
      line_ = {};
      return false;
    }
    refused_ = question_.Required && line_.Empty();
    return !refused_;
  }

  std::string Answer() const { return line_.Text(); }
  std::string Summary() const { return shown(line_.Text()); }

 private:
  std::string shown(const std::string& typed) const {
    return question_.Concealed ? std::string(std::min(text::RuneCount(typed), kLongestMask), '*') : typed;
  }

  const Question& question_;
  Line line_;
  bool showHelp_ = false;
  bool refused_ = false;
};

class SelectPrompt {
 public:
  explicit SelectPrompt(const Choice& choice) : choice_(choice), pageSize_(std::max<size_t>(choice.PageSize, 1)) {
    narrow();
  }

  Status Draw(Console& console) const {
    const std::string top = (showHelp_ ? helpLines(choice_.Help) : "") + heading(choice_.Message, choice_.Icon);
    const bool offerHelp = !choice_.Help.empty() && !showHelp_;
    const std::string hint = fmt::format("[Use arrows to move, type to filter{}]", offerHelp ? ", ? for help" : "");
    return console.Draw(top + filter_.BeforeCursor(), filter_.AfterCursor() + " " + paint(kCyan, hint) + page());
  }

  Result<bool> Handle(const Keystroke& key) {
    if (key.Kind == Key::kEnter) return !matches_.empty();
    if (key.Kind == Key::kEndOfInput) return io::ErrEOF;
    if (key.Rune == '?' && !choice_.Help.empty() && !showHelp_) {
      showHelp_ = true;
    } else if (!move(key.Kind)) {
      const std::string before = filter_.Text();
      filter_.Apply(key);
      if (filter_.Text() != before) narrow();
    }
    return false;
  }

  size_t Answer() const { return matches_[selected_]; }
  std::string Summary() const { return choice_.Options[Answer()]; }

 private:
  void narrow() {
    const std::string wanted = text::ToLower(filter_.Text());
    matches_.clear();
    selected_ = 0;
    for (size_t index = 0; index < choice_.Options.size(); ++index) {
      if (text::Contains(text::ToLower(choice_.Options[index]), wanted)) matches_.push_back(index);
    }
  }

  bool move(Key key) {
    const size_t count = std::max<size_t>(matches_.size(), 1);
    switch (key) {
      case Key::kUp: selected_ = (selected_ + count - 1) % count; return true;
      case Key::kDown:
      case Key::kTab: selected_ = (selected_ + 1) % count; return true;
      case Key::kPageUp: selected_ -= std::min(selected_, pageSize_); return true;
      case Key::kPageDown: selected_ = std::min(selected_ + pageSize_, count - 1); return true;
      default: return false;
    }
  }

  // The options around the selected one.
  std::string page() const {
    const size_t size = std::min(pageSize_, matches_.size());
    const size_t first = std::min(selected_ - std::min(selected_, size / 2), matches_.size() - size);
    std::string lines;
    for (size_t row = first; row < first + size; ++row) {
      const std::string& option = choice_.Options[matches_[row]];
      lines += "\n" + (row == selected_ ? paint(kHighlight, "> " + option) : "  " + option);
    }
    return lines;
  }

  const Choice& choice_;
  const size_t pageSize_;
  Line filter_;
  std::vector<size_t> matches_;
  size_t selected_ = 0;
  bool showHelp_ = false;
};

Status converse(Console& console, auto& prompt) {
  QX_TRY(prompt.Draw(console));
  while (!QX_TRY(prompt.Handle(QX_TRY(console.ReadKey())))) {
    // Pasted text is drawn once, at its end.
    if (!console.HasInput()) QX_TRY(prompt.Draw(console));
  }
  return {};
}

// Leaves one line with the question and its answer, or nothing.
Status run(os::File& terminal, auto& prompt, std::string_view top, bool erase) {
  Console console(terminal);
  QX_TRY(console.Open());
  const Status answered = converse(console, prompt);
  const std::string summary = answered.ok() ? paint(kCyan, prompt.Summary()) : "";
  const Status drawn = console.Draw(erase ? "" : std::string(top) + summary + "\n");
  return answered.ok() ? drawn : answered;
}

}  // namespace

Result<std::string> Ask(os::File& terminal, const Question& question) {
  TextPrompt prompt(question);
  QX_TRY(run(terminal, prompt, heading(question.Message), question.Erase));
  return prompt.Answer();
}

Result<size_t> Select(os::File& terminal, const Choice& choice) {
  if (choice.Options.empty()) return Fail("there are no options to choose from");
  SelectPrompt prompt(choice);
  QX_TRY(run(terminal, prompt, heading(choice.Message, choice.Icon), choice.Erase));
  return prompt.Answer();
}

}  // namespace qx::prompt
