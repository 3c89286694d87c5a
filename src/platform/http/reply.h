#pragma once

#include <boost/beast/core/flat_buffer.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/io/stream.h"
#include "base/result/result.h"
#include "platform/http/message.h"

// Private to this package, and for its fuzzer.
namespace qx::http {

// What a reply may spend on its framing, apart from the body, whose cap is the caller's. Every byte read counts.
// The start lines, fields and line ends of the reply, of the interim replies before it and of its trailers, in all.
inline constexpr size_t kMaxReplyHead = 1 << 20;
// One chunk-size line, with its extensions.
inline constexpr size_t kMaxChunkLine = 4 << 10;
// The chunk lines of a body, beyond as many bytes as its data: so that chunks of one byte that each carry a long
// extension cannot go on for ever.
inline constexpr uint64_t kMaxChunkOverhead = 1 << 20;
// Interim replies, such as 100 Continue, before the real one.
inline constexpr int kMaxInterimReplies = 16;
// What a head's read asks of the connection at a time.
inline constexpr size_t kReadAhead = 16 << 10;
// The most that the read buffer holds: a head's longest line, and one read beyond it.
inline constexpr size_t kMaxReadBuffer = kMaxReplyHead + kReadAhead;

struct ReplyHead {
  int StatusCode = 0;
  std::string Reason;
  Headers Header;
};

// Reads one HTTP/1.x reply from the connection: its head, after any interim replies, then its body as it comes,
// unframed. What it reads past the reply stays in the buffer, which never holds more than kMaxReadBuffer.
class ReplyReader {
 public:
  struct Options {
    bool Bodiless = false;  // the reply to HEAD, whatever it declares
    bool Upgrades = false;  // the request asked to switch protocols, so 101 is its reply
  };

  ReplyReader(io::Reader& in, boost::beast::flat_buffer& buffer, Options options)
      : in_(in), buffer_(buffer), options_(options) {}

  Result<ReplyHead> ReadHead();
  // Some bytes of the body, or 0 at its end.
  Result<size_t> ReadBody(std::span<char> into);

  // The length that the head declares, if the body has one.
  std::optional<uint64_t> Declared() const { return declared_; }
  bool Done() const { return state_ == State::kDone; }
  // The body ends where the connection does, so only the transport can tell a whole one from one cut short.
  bool EndsWithClose() const { return untilClose_; }
  bool KeepAlive() const { return keepAlive_; }
  uint64_t BytesRead() const { return read_; }

 private:
  enum class State { kHead, kLength, kClose, kChunkLine, kChunkData, kChunkEnd, kTrailers, kDone };

  Status fill();
  Result<std::string_view> line(size_t limit, std::string_view what, size_t named);
  Result<std::string_view> headLine(std::string_view what);
  Status readOne(ReplyHead& head, bool& http11);
  static Status parseField(std::string_view field, Headers* into);
  Status frame(const ReplyHead& head, bool http11);
  Result<size_t> copy(std::span<char> into, uint64_t most);
  Status spend(size_t framing);
  Status chunkLine();
  Status chunkEnd();
  Status trailers();
  Error cut() const;

  io::Reader& in_;
  boost::beast::flat_buffer& buffer_;
  const Options options_;
  State state_ = State::kHead;
  uint64_t read_ = 0;
  size_t scanned_ = 0;    // of the buffer, where no line end was found
  size_t headBytes_ = 0;  // counted against kMaxReplyHead
  int interim_ = 0;
  std::optional<uint64_t> declared_;
  uint64_t left_ = 0;  // of the body or of the chunk
  uint64_t data_ = 0;  // chunk bytes
  uint64_t overhead_ = 0;
  bool untilClose_ = false;
  bool keepAlive_ = false;
};

}  // namespace qx::http
