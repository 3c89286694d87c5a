#include "platform/prompt/console.h"

#include <poll.h>

#include <algorithm>
#include <bit>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "platform/prompt/prompt.h"

namespace qx::prompt {
namespace {

constexpr char kEscape = '\x1b';
constexpr int kEscapeWaitMilliseconds = 50;  // after which it was the Esc key, not a sequence

constexpr char ctrl(char letter) { return static_cast<char>(letter & 0x1f); }

constexpr std::pair<char, Key> kControlKeys[] = {
    {'\r', Key::kEnter},           {'\n', Key::kEnter},           {'\t', Key::kTab},
    {'\b', Key::kBackspace},       {'\x7f', Key::kBackspace},     {ctrl('A'), Key::kHome},
    {ctrl('E'), Key::kEnd},        {ctrl('B'), Key::kLeft},       {ctrl('F'), Key::kRight},
    {ctrl('P'), Key::kUp},         {ctrl('N'), Key::kDown},       {ctrl('W'), Key::kEraseWord},
    {ctrl('K'), Key::kEraseToEnd}, {ctrl('D'), Key::kEndOfInput}, {ctrl('U'), Key::kEraseToStart},
};

constexpr std::pair<std::string_view, Key> kSequences[] = {
    {"A", Key::kUp},      {"B", Key::kDown},    {"C", Key::kRight},     {"D", Key::kLeft}, {"H", Key::kHome},
    {"F", Key::kEnd},     {"1~", Key::kHome},   {"7~", Key::kHome},     {"4~", Key::kEnd}, {"8~", Key::kEnd},
    {"3~", Key::kDelete}, {"5~", Key::kPageUp}, {"6~", Key::kPageDown},
};

// Follows the cursor as a terminal of that width prints text.
struct Position {
  int Width;
  int Row = 0;
  int Column = 0;

  void Advance(std::string_view text) {
    bool inSequence = false;
    for (const char32_t rune : text::ToRunes(text)) {
      if (inSequence || rune == kEscape) {
        inSequence = !text::IsAsciiLetter(rune);
      } else if (rune == '\n') {
        NextRow();
      } else if (rune == '\t') {
        Column = std::min(Column / 8 * 8 + 8, Width - 1);
      } else {
        const int columns = text::DisplayWidth(rune);
        if (Column + columns > Width) NextRow();
        Column += columns;
      }
    }
  }

  void NextRow() {
    ++Row;
    Column = 0;
  }
};

std::string moveCursor(int count, char direction) {
  return count > 0 ? fmt::format("\x1b[{}{}", count, direction) : "";
}

}  // namespace

bool Console::HasInput(int waitMilliseconds) const {
  pollfd watched = {.fd = terminal_.Descriptor(), .events = POLLIN};
  return poll(&watched, 1, waitMilliseconds) > 0;
}

Result<char> Console::readByte() {
  char byte = 0;
  if (QX_TRY(terminal_.Read({&byte, 1})) == 0) return io::ErrEOF;
  return byte;
}

Result<Keystroke> Console::ReadKey() {
  const char byte = QX_TRY(readByte());
  if (byte == ctrl('C')) return ErrInterrupted;
  if (byte == kEscape) return Keystroke{QX_TRY(readEscape())};
  if (byte == ctrl('Z')) {
    QX_TRY(Draw(""));
    QX_TRY(rawMode_.Suspend());
    return Keystroke{};
  }
  for (const auto& [code, key] : kControlKeys) {
    if (code == byte) return Keystroke{key};
  }
  return readCharacter(byte);
}

Result<Keystroke> Console::readCharacter(char first) {
  std::string bytes(1, first);
  const size_t size = std::min(std::countl_one(static_cast<unsigned char>(first)), 4);
  while (bytes.size() < size && HasInput(kEscapeWaitMilliseconds)) bytes += QX_TRY(readByte());
  const text::DecodedRune decoded = text::DecodeRune(bytes);
  if (!decoded.Valid() || text::IsControl(decoded.Rune)) return Keystroke{};
  return Keystroke{Key::kCharacter, decoded.Rune};
}

Result<Key> Console::readEscape() {
  if (!HasInput(kEscapeWaitMilliseconds)) return Key::kOther;
  const char introducer = QX_TRY(readByte());
  if (introducer == ctrl('C')) return ErrInterrupted;
  if (introducer != '[' && introducer != 'O') return Key::kOther;
  std::string sequence;
  do {
    sequence += QX_TRY(readByte());
  } while (sequence.back() >= ' ' && sequence.back() < '@');
  for (const auto& [code, key] : kSequences) {
    if (code == sequence) return key;
  }
  return Key::kOther;
}

Status Console::Draw(std::string_view beforeCursor, std::string_view afterCursor) {
  std::string picture = fmt::format("\r{}\x1b[J{}", moveCursor(cursorRow_, 'A'), beforeCursor);
  Position cursor{.Width = terminal_.Columns().value_or(80)};
  cursor.Advance(beforeCursor);
  if (cursor.Column == cursor.Width) {
    // A terminal holds the cursor on a full row until more is printed.
    picture += '\n';
    cursor.NextRow();
  }
  if (!afterCursor.empty()) {
    Position end = cursor;
    end.Advance(afterCursor);
    picture +=
        fmt::format("{}\r{}{}", afterCursor, moveCursor(end.Row - cursor.Row, 'A'), moveCursor(cursor.Column, 'C'));
  }
  cursorRow_ = cursor.Row;
  return terminal_.Write(text::ReplaceAll(picture, "\n", "\r\n"));
}

}  // namespace qx::prompt
