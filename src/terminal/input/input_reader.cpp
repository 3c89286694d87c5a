#include "terminal/input/input_reader.h"

#include "base/json/reader.h"
#include "base/text/unicode.h"

namespace qx::input {
namespace {

Error unclosedArray() { return Fail("the JSON array ends before its closing bracket: {}", io::ErrUnexpectedEOF); }

}  // namespace

Status InputReader::chooseMode() {
  const std::string_view ahead = QX_TRY(input_.Peek());
  if (ahead.empty()) {
    mode_ = Mode::kEnded;
  } else if (ahead.front() == '[') {
    mode_ = Mode::kArray;
    input_.Consume(1);
  } else {
    mode_ = ahead.front() == '{' ? Mode::kStream : Mode::kLines;
  }
  return {};
}

Result<std::optional<Element>> InputReader::Next() {
  if (mode_ == Mode::kUnknown) QX_TRY(chooseMode());
  switch (mode_) {
    case Mode::kArray: return nextInArray();
    case Mode::kStream: return nextInStream();
    case Mode::kLines: return nextLine();
    default: return std::nullopt;
  }
}

Result<std::optional<Element>> InputReader::nextInArray() {
  json::Stream stream(input_);
  const std::optional<char> ahead = QX_TRY(stream.Peek());
  if (!ahead) return unclosedArray();
  if (*ahead == ']') {
    mode_ = Mode::kEnded;
    return std::nullopt;
  }
  if (count_ > 0) {
    if (*ahead != ',') return Fail("expected a comma after element {} of the JSON array", count_);
    stream.Skip();
  }
  ++count_;
  std::optional<std::string> value = QX_TRY(stream.Next(kMaxElementSize));
  if (!value) return unclosedArray();
  return Element{.Text = *std::move(value), .IsJSON = true};
}

Result<std::optional<Element>> InputReader::nextInStream() {
  json::Stream stream(input_);
  const std::optional<char> ahead = QX_TRY(stream.Peek());
  if (!ahead || *ahead == ']' || *ahead == '}') return std::nullopt;
  ++count_;
  return Element{.Text = QX_TRY(stream.Next(kMaxElementSize)).value_or(""), .IsJSON = true};
}

Result<std::optional<Element>> InputReader::nextLine() {
  while (const std::optional<std::string> line = QX_TRY(io::ReadLine(input_, kMaxElementSize))) {
    ++count_;
    const std::string_view trimmed = text::TrimSpace(*line);
    if (!trimmed.empty()) return Element{.Text = std::string(trimmed)};
  }
  return std::nullopt;
}

Status InputReader::ForEach(const Handler& handle) {
  while (const std::optional<Element> element = QX_TRY(Next())) {
    if (const Status handled = handle(*element); !handled.ok()) return Wrap(handled.error());
  }
  return {};
}

Error InputReader::Wrap(const Error& failure) const {
  return Fail("unable to process {} {}: {}", mode_ == Mode::kArray ? "element" : "line", count_, failure);
}

}  // namespace qx::input
