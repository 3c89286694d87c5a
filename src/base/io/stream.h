#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result/result.h"

namespace qx::io {

inline constexpr Sentinel ErrEOF{"EOF"};
inline constexpr Sentinel ErrUnexpectedEOF{"unexpected EOF"};
inline constexpr Sentinel ErrTooLarge{"too large"};

class Reader {
 public:
  virtual ~Reader() = default;
  // Waits for at least one byte. Gives 0 only at the end of the input.
  virtual Result<size_t> Read(std::span<char> buffer) = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of the bytes, or fails.
  virtual Status Write(std::string_view bytes) = 0;

  template <class... Args>
  Status Print(fmt::format_string<const Args&...> format, const Args&... args) {
    return Write(fmt::vformat(format, fmt::make_format_args(args...)));
  }
};

// Knowing the size in advance saves copying a large input as it grows.
Result<std::string> ReadAll(Reader& reader, size_t expectedSize = 0);

// All of the input, which must have at most maxSize bytes. It reads no further than one chunk past them, so that an
// endless input cannot fill the memory. The error names the input as `what`, and has ErrTooLarge as its cause.
Result<std::string> ReadAtMost(Reader& reader, size_t maxSize, std::string_view what, size_t expectedSize = 0);

// Exactly that many bytes. Fails with ErrEOF when there were none, and with ErrUnexpectedEOF when there were too few.
Result<std::string> ReadExactly(Reader& reader, size_t size);

// The next line without its "\n" or "\r\n", or nothing at the end of the input. It never reads past the line, so what
// follows stays for the next reader; wrap the input in a BufferedReader where that does not matter. A line of more than
// maxSize bytes, a "\r" before its "\n" included, is an error.
Result<std::optional<std::string>> ReadLine(Reader& reader, size_t maxSize = SIZE_MAX);

Status Copy(Reader& from, Writer& to);

class StringReader final : public Reader {
 public:
  explicit StringReader(std::string text) : text_(std::move(text)) {}
  Result<size_t> Read(std::span<char> buffer) override;

 private:
  std::string text_;
  size_t position_ = 0;
};

class StringWriter final : public Writer {
 public:
  Status Write(std::string_view bytes) override;
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

class BufferedReader final : public Reader {
 public:
  explicit BufferedReader(Reader& source) : source_(source) {}
  Result<size_t> Read(std::span<char> buffer) override;

  // The bytes read ahead, waiting for more when there are none. Empty only at the end of the input.
  Result<std::string_view> Peek();
  void Consume(size_t count) { position_ += count; }
  // How many bytes have been consumed since the start.
  size_t Offset() const { return consumed_ + position_; }

 private:
  Reader& source_;
  std::string buffer_;
  size_t position_ = 0;
  size_t consumed_ = 0;  // of the buffers before this one
};

}  // namespace qx::io
