#include "secrets/subprocess/masking/masker.h"

#include <poll.h>

#include <algorithm>
#include <vector>

namespace qx::masking {
namespace {

// A read fits the pipe that it usually goes to, so that its reader works while the next is searched.
constexpr size_t kReadSize = 64 << 10;
constexpr int kPipeSize = 256 << 10;

}  // namespace

Result<os::File> Masker::AddStream(io::Writer& destination) {
  os::Pipe pipe = QX_TRY(os::MakePipe());
  fcntl(pipe.ReadEnd.Descriptor(), F_SETPIPE_SZ, kPipeSize);  // fewer wake-ups, where it is allowed
  sources_.push_back({std::move(pipe.ReadEnd), Stream(matcher_, destination)});
  return std::move(pipe.WriteEnd);
}

Status Masker::Run(const os::File& stop) {
  std::vector<char> buffer(kReadSize);
  const auto isOpen = [](const Source& source) { return source.Pipe.IsOpen(); };
  while (std::any_of(sources_.begin(), sources_.end(), isOpen)) {
    if (const Status copied = copyOnce(stop, buffer); !copied.ok()) {
      if (!copied.error().Is(task::ErrCanceled)) keepFirst(copied.error());
      for (Source& source : sources_) {
        if (source.Pipe.IsOpen()) release(source, source.Stream.Size());
        source.Pipe = {};
      }
    }
  }
  return result_;
}

// No time-out: a pause of the child in the middle of a value must not let its start through.
Status Masker::copyOnce(const os::File& stop, std::span<char> buffer) {
  std::vector<pollfd> watched;
  for (const Source& source : sources_) watched.push_back({.fd = source.Pipe.Descriptor(), .events = POLLIN});
  watched.push_back({.fd = stop.Descriptor(), .events = POLLIN});

  const int ready = poll(watched.data(), watched.size(), -1);
  if (ready < 0) return errno == EINTR ? Status() : Error(os::SystemError("poll"));
  for (size_t index = 0; index < sources_.size(); ++index) {
    if (watched[index].revents != 0) read(sources_[index], buffer);
  }
  if (ready == 1 && watched.back().revents != 0) return task::ErrCanceled;
  return {};
}

void Masker::read(Source& source, std::span<char> buffer) {
  const Result<size_t> count = source.Pipe.Read(buffer);
  if (!count.ok()) keepFirst(count.error());
  if (count.value_or(0) == 0) {
    release(source, source.Stream.Size());
    source.Pipe = {};
    return;
  }
  source.Stream.Append({buffer.data(), *count});
  release(source, source.Stream.Settled());
}

void Masker::release(Source& source, uint64_t position) {
  const Status written = source.Stream.Release(position);
  if (written.ok()) return;
  keepFirst(written.error());
  if (os::HasCode(written.error(), EPIPE)) source.Pipe = {};
}

void Masker::keepFirst(const Error& failure) {
  if (result_.ok()) result_ = failure;
}

}  // namespace qx::masking
