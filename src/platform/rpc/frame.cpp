/*
 * Puts payloads into length-prefixed frames and takes them out of a byte stream again. Reading
 * goes round in a fixed order: take the frame if it is whole, else offer space, fill it and commit
 * the count. Whether size_ is set decides where the bytes go, first into the length and then into
 * the payload.
 */
#include "platform/rpc/frame.h"

#include <algorithm>

namespace qx::rpc {
namespace {

constexpr size_t kNumberSize = 4;
constexpr size_t kMaxCopiedTail = 64 << 10;

constexpr Sentinel ErrTruncated{"truncated message"};

Error tooLarge(size_t size, size_t maxSize) {
  return Fail("a frame of {} bytes exceeds the limit of {}", size, maxSize);
}

}  // namespace

Status WriteFrame(io::Writer& writer, std::string_view payload) { return WriteFrame(writer, payload, ""); }

Status WriteFrame(io::Writer& writer, std::string_view head, std::string_view tail) {
  std::string start = QX_TRY(FrameStart(head, tail.size()));
  if (tail.size() <= kMaxCopiedTail) return writer.Write(start.append(tail));
  // Another writer could get in between this write and the next, so those who share a writer must
  // hold a lock across the call, as Client::send does.
  QX_TRY(writer.Write(start));
  return writer.Write(tail);
}

Result<std::string> FrameStart(std::string_view head, size_t tailSize) {
  const size_t size = head.size() + tailSize;
  if (size > kMaxFrameSize) return tooLarge(size, kMaxFrameSize);
  return Packer().Number(static_cast<uint32_t>(size)).Rest(head).Take();
}

std::span<char> FrameReader::Space() {
  if (!size_) return std::span(length_).subspan(lengthFilled_);
  // Grows only when full, by doubling up to the frame's size: a frame of 10000 bytes gets room for
  // 4096, then 8192, then 10000.
  if (filled_ == payload_.size() && filled_ < *size_) {
    payload_.resize(std::min(*size_, std::max(kFirstStep, 2 * filled_)));
  }
  return std::span(payload_).subspan(filled_);
}

Status FrameReader::Commit(size_t count) {
  if (size_) {
    filled_ += count;
    return {};
  }
  lengthFilled_ += count;
  if (lengthFilled_ < sizeof length_) return {};
  const size_t size = QX_TRY(Unpacker({length_, sizeof length_}).Number());
  if (size > maxSize_) return tooLarge(size, maxSize_);
  size_ = size;
  return {};
}

void FrameReader::ReserveWhole() {
  if (size_) payload_.reserve(*size_);
}

std::optional<std::string> FrameReader::Take() {
  if (!size_ || filled_ < *size_) return std::nullopt;
  std::string frame = std::move(payload_);
  frame.resize(*size_);
  *this = FrameReader(maxSize_);
  return frame;
}

Result<std::string> ReadFrame(io::Reader& reader, size_t maxSize) {
  FrameReader frames(maxSize);
  while (true) {
    // Comes before the read, because a whole frame, even one of length 0, leaves Space() empty,
    // and a read into no room would look like the end of the input.
    if (std::optional<std::string> frame = frames.Take()) return *std::move(frame);
    Result<size_t> count = reader.Read(frames.Space());
    if (count && *count == 0) count = frames.Partial() ? io::ErrUnexpectedEOF : io::ErrEOF;
    if (!count) return frames.InLength() ? WithContext(count.error(), "reading frame length") : count.error();
    QX_TRY(frames.Commit(*count));
  }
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
  // The cast to uint8_t keeps a byte of 128 or more from spreading its sign over the higher ones.
  // Bytes 2, 1, 0, 0 give 2 + 1 * 256 = 258.
  for (size_t i = 0; i < kNumberSize; ++i) number |= uint32_t{static_cast<uint8_t>(rest_[i])} << 8 * i;
  rest_.remove_prefix(kNumberSize);
  return number;
}

Result<std::string_view> Unpacker::Field() {
  const size_t size = QX_TRY(Number());
  // Checked first, since substr would quietly shorten the field and remove_prefix must not go past
  // the end.
  if (rest_.size() < size) return ErrTruncated;
  const std::string_view field = rest_.substr(0, size);
  rest_.remove_prefix(size);
  return field;
}

}  // namespace qx::rpc
