/*
 * Reads whole inputs, exact sizes and lines from any Reader, and implements the readers and the
 * writer that work on memory. ReadAll, ReadAtMost and ReadExactly share one loop, which ends at a
 * limit or when a read gives 0 bytes. BufferedReader refills only once its whole buffer is
 * consumed.
 */
#include "base/io/stream.h"

#include <algorithm>

namespace qx::io {
namespace {

constexpr size_t kChunk = 64 << 10;
constexpr size_t kMaxReserve = size_t{1} << 30;

// Reads until the text has that size or the input ends. Memory follows what arrives, not what was asked for.
Result<std::string> readUpTo(Reader& reader, size_t limit, size_t expectedSize) {
  std::string text;
  // The extra chunk is room for the read that finds the end, so an input of the expected size need
  // not move.
  if (expectedSize > kChunk) text.reserve(std::min(expectedSize, kMaxReserve) + kChunk);
  size_t size = 0;
  while (size < limit) {
    // The text starts with 4096 bytes, then doubles, then grows by 64 KiB, never past the limit.
    // The span to read into is thus never empty, and 0 bytes can only mean the end.
    if (size == text.size()) text.resize(size + std::min(limit - size, std::clamp<size_t>(size, 4096, kChunk)));
    const size_t count = QX_TRY(reader.Read(std::span(text).subspan(size)));
    if (count == 0) break;
    size += count;
  }
  text.resize(size);
  return text;
}

}  // namespace

Result<std::string> ReadAll(Reader& reader, size_t expectedSize) { return readUpTo(reader, SIZE_MAX, expectedSize); }

Result<std::string> ReadAtMost(Reader& reader, size_t maxSize, std::string_view what, size_t expectedSize) {
  // A size that was only said, as a sparse file's, must not make room beyond the limit.
  const size_t room = std::min(expectedSize, maxSize);
  // One byte more tells a full input from one too large. SIZE_MAX is kept, since adding one would
  // wrap to 0.
  std::string bytes = QX_TRY(readUpTo(reader, maxSize == SIZE_MAX ? maxSize : maxSize + 1, room));
  if (bytes.size() <= maxSize) return bytes;
  constexpr size_t kMiB = 1 << 20;
  if (maxSize % kMiB == 0) return Error(fmt::format("{} is larger than {} MiB", what, maxSize / kMiB), ErrTooLarge);
  return Error(fmt::format("{} is larger than {} bytes", what, maxSize), ErrTooLarge);
}

Result<std::string> ReadExactly(Reader& reader, size_t size) {
  std::string bytes = QX_TRY(readUpTo(reader, size, size));
  if (bytes.size() < size) return bytes.empty() ? Error(ErrEOF) : Error(ErrUnexpectedEOF);
  return bytes;
}

Result<std::optional<std::string>> ReadLine(Reader& reader, size_t maxSize) {
  std::string line;
  char byte = 0;
  while (QX_TRY(reader.Read({&byte, 1})) > 0 && byte != '\n') {
    if (line.size() == maxSize) return Fail("the line is longer than {} bytes", maxSize);
    line += byte;
  }
  // A last line without "\n" still counts, and an empty line is not the end.
  if (byte != '\n' && line.empty()) return std::nullopt;
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

Status Copy(Reader& from, Writer& to) {
  std::string buffer(kChunk, '\0');
  while (const size_t count = QX_TRY(from.Read(buffer))) QX_TRY(to.Write({buffer.data(), count}));
  return {};
}

Result<size_t> StringReader::Read(std::span<char> buffer) {
  const size_t count = text_.copy(buffer.data(), buffer.size(), position_);
  position_ += count;
  return count;
}

Status StringWriter::Write(std::string_view bytes) {
  text_ += bytes;
  return {};
}

Result<size_t> BufferedReader::Read(std::span<char> buffer) {
  const size_t count = QX_TRY(Peek()).copy(buffer.data(), buffer.size());
  Consume(count);
  return count;
}

Result<std::string_view> BufferedReader::Peek() {
  if (position_ >= buffer_.size()) {
    // Added before position_ is reset, so that Offset does not jump back.
    consumed_ += position_;
    position_ = 0;
    buffer_.resize(kChunk);
    const Result<size_t> count = source_.Read(buffer_);
    buffer_.resize(count.value_or(0));
    if (!count) return count.error();
  }
  return std::string_view(buffer_).substr(position_);
}

}  // namespace qx::io
