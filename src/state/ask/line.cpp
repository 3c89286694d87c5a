/*
 * Questions go out through a writer and each answer comes back as one line from a reader, with
 * askOnce underneath them all. askOnceUnechoed wraps it in raw mode for secrets, and firstAnswer
 * repeats either one until something is typed. An ended input travels up as an empty optional,
 * which each public function turns into its own result: an empty answer, a no or an error. Failed
 * prompt writes are ignored, so a question can still be answered when its prompt cannot be shown.
 */
#include "state/ask/line.h"

#include <optional>

#include "base/os/file.h"
#include "base/text/unicode.h"
#include "platform/prompt/raw_mode.h"

namespace qx::ask {
namespace {

constexpr size_t kMaxLineSize = 64 << 10;

class LimitedReader final : public io::Reader {
 public:
  explicit LimitedReader(io::Reader& source) : source_(source) {}

  Result<size_t> Read(std::span<char> buffer) override {
    // The total is tested before a read, so the read that reaches the limit still succeeds and the
    // next one fails. An endless line thus ends in an error instead of filling memory.
    if (used_ >= kMaxLineSize) return Fail("the line is longer than {} bytes", kMaxLineSize);
    const size_t count = QX_TRY(source_.Read(buffer));
    used_ += count;
    return count;
  }

 private:
  io::Reader& source_;
  size_t used_ = 0;
};

// Nothing at the end of the input.
Result<std::optional<std::string>> askOnce(std::string_view prompt, io::Reader& reader, io::Writer& writer) {
  if (!prompt.empty()) Ignore(writer.Write(FilterUnprintable(prompt)));
  // A new limiter for each question starts the count at zero, so one long line does not use up the
  // next one's share.
  LimitedReader limited(reader);
  return io::ReadLine(limited);
}

// Echo goes off before the prompt shows, so that not even the quickest answer appears. After a stop, the prompt shows
// again once echo is off again.
Result<std::optional<std::string>> askOnceUnechoed(std::string_view prompt, os::File& writer) {
  prompt::RawMode mode(os::Stdin(), prompt::RawMode::Input::kLines);
  mode.ShowOnResume(writer, FilterUnprintable(prompt));
  if (const Status entered = mode.Enter(); !entered) {
    Ignore(writer.Write(FilterUnprintable(prompt)));
    return entered.error();
  }
  std::optional<std::string> line = QX_TRY(askOnce(prompt, os::Stdin(), writer));
  // The Enter that ended the line was not echoed, so the line break is written here.
  if (line) Ignore(writer.Write("\n"));
  return line;
}

Result<std::string> firstAnswer(const auto& ask) {
  while (true) {
    std::optional<std::string> line = QX_TRY(ask());
    // A blank line asks again, so "" reaches the caller only at the end of the input.
    if (!line || !line->empty()) return std::move(line).value_or("");
  }
}

bool startsWithYes(std::string_view line) { return line.starts_with('y') || line.starts_with('Y'); }
bool startsWithNo(std::string_view line) { return line.starts_with('n') || line.starts_with('N'); }

}  // namespace

std::string FilterUnprintable(std::string_view text) { return text::StripUnprintable(text); }

bool IsStdinFromTerminal() { return os::Stdin().IsTerminal(); }

Result<std::string> ReadInsecurelyFromStdin(std::string_view prompt) {
  return firstAnswer([&] { return askOnce(prompt, os::Stdin(), os::Stderr()); });
}

Result<std::string> ReadSecurelyFromTTY(std::string_view prompt) {
  if (!IsStdinFromTerminal()) return ErrStdinNotTerminal;
  Result<os::File> terminal = os::File::Open("/dev/tty", O_RDWR);
  // The opened terminal only shows the prompt; the answer is still read from standard input.
  std::optional<std::string> line = QX_TRY(askOnceUnechoed(prompt, terminal ? *terminal : os::Stderr()));
  if (!line) return io::ErrEOF;
  return std::move(*line);
}

Result<std::string> ReadUnechoedFromStdin(std::string_view prompt) {
  if (!IsStdinFromTerminal()) return ReadInsecurelyFromStdin(prompt);
  return firstAnswer([&] { return askOnceUnechoed(prompt, os::Stderr()); });
}

Result<bool> ProcessYesNoReturnPrompt(std::string_view prompt) {
  return ProcessYesNoReturnPromptRW(prompt, os::Stdin(), os::Stderr());
}

Result<bool> ProcessYesNoReturnPromptRW(std::string_view prompt, io::Reader& reader, io::Writer& writer) {
  const std::optional<std::string> line = QX_TRY(askOnce(prompt, reader, writer));
  return line && (line->empty() || startsWithYes(*line));
}

Result<bool> ProcessYesNoOnly(std::string_view prompt, bool defaultAnswer) {
  return ProcessYesNoOnlyRW(prompt, defaultAnswer, os::Stdin(), os::Stderr());
}

Result<bool> ProcessYesNoOnlyRW(std::string_view prompt, bool defaultAnswer, io::Reader& reader, io::Writer& writer) {
  while (true) {
    const std::optional<std::string> line = QX_TRY(askOnce(prompt, reader, writer));
    // "Nope" gives false and "yes" gives true, while "maybe" or " y" matches nothing and asks
    // again.
    if (!line || startsWithNo(*line)) return false;
    if (startsWithYes(*line)) return true;
    if (line->empty()) return defaultAnswer;
  }
}

}  // namespace qx::ask
