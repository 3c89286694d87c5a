#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/io/stream.h"

// A frame is a length of 4 bytes, little-endian, and that many bytes.
namespace qx::rpc {

inline constexpr size_t kMaxFrameSize = 256 << 20;

// One write, so that frames of several writers do not mix.
Status WriteFrame(io::Writer& writer, std::string_view payload);

// The payload is the head and then the tail. A large tail is not copied, but takes a second write.
Status WriteFrame(io::Writer& writer, std::string_view head, std::string_view tail);

// What WriteFrame sends before the tail, for a writer that sends the tail itself.
Result<std::string> FrameStart(std::string_view head, size_t tailSize);

// Takes a stream's bytes as they come, in any split into reads, and puts whole frames together. Its memory grows with
// what has arrived (at most twice that, and kFirstStep at least), never with what a length promises.
class FrameReader {
 public:
  static constexpr size_t kFirstStep = 4 << 10;

  explicit FrameReader(size_t maxSize = kMaxFrameSize) : maxSize_(maxSize) {}

  // Where the next bytes go. It ends with the frame, so that nothing of the next one is taken; it is empty while a
  // whole frame waits to be taken.
  std::span<char> Space();
  // Counts `count` bytes written at the start of Space(). Fails on a length over the limit, and is of no use after.
  Status Commit(size_t count);

  // The frame, once it is whole; the reader then starts on the next.
  std::optional<std::string> Take();

  // Whether some bytes of a frame, its length included, have arrived.
  bool Partial() const { return lengthFilled_ > 0; }
  bool InLength() const { return !size_; }
  // The frame's length, once it has come, and how much of the rest has.
  std::optional<size_t> Length() const { return size_; }
  size_t Arrived() const { return filled_; }

  // Makes room for the whole frame at once, for a reader that has counted its length against a bound: the frame is then
  // never copied to grow, which for a while would hold it twice.
  void ReserveWhole();

 private:
  size_t maxSize_;
  char length_[4] = {};
  size_t lengthFilled_ = 0;
  std::optional<size_t> size_;
  std::string payload_;
  size_t filled_ = 0;
};

// A failure to read the length is reported under "reading frame length"; it holds io::ErrEOF when the input ended
// between frames. It reads no byte past the frame.
Result<std::string> ReadFrame(io::Reader& reader, size_t maxSize = kMaxFrameSize);

// Builds a payload of numbers (4 bytes, little-endian) and fields (each laid out as a frame).
class Packer {
 public:
  Packer& Number(uint32_t number);
  Packer& Field(std::string_view bytes);
  Packer& Rest(std::string_view bytes);  // without a length, so nothing may follow
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Takes apart what a Packer built. Its results point into the payload.
class Unpacker {
 public:
  explicit Unpacker(std::string_view payload) : rest_(payload) {}

  Result<uint32_t> Number();
  Result<std::string_view> Field();
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

}  // namespace qx::rpc
