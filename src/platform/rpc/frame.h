#pragma once

#include <cstdint>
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

// A failure to read the length is reported under "reading frame length"; it holds io::ErrEOF when the input ended
// between frames. Memory grows with what arrives, not with what the length promises.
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
