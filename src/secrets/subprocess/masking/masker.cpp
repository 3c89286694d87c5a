#include "secrets/subprocess/masking/masker.h"

#include <poll.h>

#include <algorithm>
#include <vector>

namespace qx::masking {
namespace {

// A read fits the pipe that it usually goes to, so that its reader works while the next is searched.
constexpr size_t kReadSize = 64 << 10;
constexpr int kPipeSize = 256 << 10;

// What one pipe may pile up behind another that waits for the rest of a value.
constexpr size_t kMostHeld = 8 << 20;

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
      for (Source& source : sources_) source.Pipe = {};
    }
    releaseSettled();
  }
  return result_;
}

Status Masker::copyOnce(const os::File& stop, std::span<char> buffer) {
  const std::optional<Frame> waiting = frames_.empty() ? std::nullopt : std::optional(frames_.front());
  std::vector<pollfd> watched;
  for (const Source& source : sources_) {
    const bool full = waiting && waiting->From != &source && source.Stream.Held() >= kMostHeld;
    watched.push_back({.fd = full ? -1 : source.Pipe.Descriptor(), .events = POLLIN});
  }
  watched.push_back({.fd = stop.Descriptor(), .events = POLLIN});

  const Clock::time_point asked = Clock::now();
  const int timeout =
      waiting ? std::max<int>(std::chrono::ceil<std::chrono::milliseconds>(waiting->Due - asked).count(), 0) : -1;
  const int ready = poll(watched.data(), watched.size(), timeout);
  if (ready < 0) return errno == EINTR ? Status() : Error(os::SystemError("poll"));
  if (ready == 1 && watched.back().revents != 0) return task::ErrCanceled;

  for (size_t index = 0; index < sources_.size(); ++index) {
    Source& source = sources_[index];
    if (watched[index].revents != 0) {
      read(source, buffer);
    } else if (waiting && waiting->From == &source && asked >= waiting->Due) {
      // Only a pipe found empty after its time gives up: a slow destination must not let a value through.
      release(source, waiting->End);
    }
  }
  return {};
}

void Masker::read(Source& source, std::span<char> buffer) {
  const Result<size_t> count = source.Pipe.Read(buffer);
  if (!count.ok()) keepFirst(count.error());
  if (count.value_or(0) == 0) {
    source.Pipe = {};
    return;
  }
  source.Stream.Append({buffer.data(), *count});
  frames_.push_back({&source, source.Stream.Size(), Clock::now() + kBufferDelay});
}

void Masker::releaseSettled() {
  for (; !frames_.empty(); frames_.pop_front()) {
    Source& source = *frames_.front().From;
    const uint64_t end = frames_.front().End;
    const auto settled = [&] { return source.Pipe.IsOpen() ? std::min(end, source.Stream.Settled()) : end; };
    release(source, settled());
    if (settled() < end) return;
  }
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
