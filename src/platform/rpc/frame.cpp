#include "platform/rpc/frame.h"

#include <algorithm>

namespace qx::rpc {
namespace {

constexpr size_t kNumberSize = 4;
constexpr size_t kReadStep = 1 << 20;
constexpr size_t kMaxCopiedTail = 64 << 10;

constexpr Sentinel ErrTruncated{"truncated message"};

Error tooLarge(size_t size, size_t maxSize) {
  return Fail("a frame of {} bytes exceeds the limit of {}", size, maxSize);
}

}  // namespace

Status WriteFrame(io::Writer& writer, std::string_view payload) { return WriteFrame(writer, payload, ""); }

Status WriteFrame(io::Writer& writer, std::string_view head, std::string_view tail) {
  const size_t size = head.size() + tail.size();
  if (size > kMaxFrameSize) return tooLarge(size, kMaxFrameSize);
  Packer frame;
  frame.Number(static_cast<uint32_t>(size)).Rest(head);
  if (tail.size() <= kMaxCopiedTail) return writer.Write(frame.Rest(tail).Take());
  QX_TRY(writer.Write(frame.Take()));
  return writer.Write(tail);
}

Result<std::string> ReadFrame(io::Reader& reader, size_t maxSize) {
  const std::string length = QX_TRY(io::ReadExactly(reader, kNumberSize), "reading frame length");
  const size_t size = QX_TRY(Unpacker(length).Number());
  if (size > maxSize) return tooLarge(size, maxSize);

  std::string payload;
  payload.reserve(size);  // costs nothing until it is written to
  for (size_t filled = 0; filled < size;) {
    if (filled == payload.size()) payload.resize(std::min(size, filled + kReadStep));
    const size_t count = QX_TRY(reader.Read(std::span(payload).subspan(filled)));
    if (count == 0) return io::ErrUnexpectedEOF;
    filled += count;
  }
  return payload;
}

Packer& Packer::Number(uint32_t number) {
  for (size_t i = 0; i < kNumberSize; ++i) bytes_ += static_cast<char>(number >> 8 * i);
  return *this;
}

Packer& Packer::Field(std::string_view bytes) { return Number(static_cast<uint32_t>(bytes.size())).Rest(bytes); }

Packer& Packer::Rest(std::string_view bytes) {
  bytes_ += bytes;
  return *this;
}

Result<uint32_t> Unpacker::Number() {
  if (rest_.size() < kNumberSize) return ErrTruncated;
  uint32_t number = 0;
  for (size_t i = 0; i < kNumberSize; ++i) number |= uint32_t{static_cast<uint8_t>(rest_[i])} << 8 * i;
  rest_.remove_prefix(kNumberSize);
  return number;
}

Result<std::string_view> Unpacker::Field() {
  const size_t size = QX_TRY(Number());
  if (rest_.size() < size) return ErrTruncated;
  const std::string_view field = rest_.substr(0, size);
  rest_.remove_prefix(size);
  return field;
}

}  // namespace qx::rpc
