/*
 * Opens a non-blocking TCP connection and carries bytes over it until the context ends or the peer
 * exhausts the patience. Reads and writes try the system call first and wait in await only when
 * the kernel has nothing to give or no room. That wait polls in short slices, and between them
 * checks the context, the budget, the silence and the pace. Both paths report what moved to
 * progressed, which judges the pace; sent bytes count there only once they have left the send
 * queue. MovingFile stops and restarts the clock that the budget checks read.
 */
#include "platform/http/socket.h"

#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/os/error.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "platform/http/transport.h"

namespace qx::http {
namespace {

constexpr int kKeepAliveSeconds = 30;
// The longest poll while the context can end, and so about the longest that a cancellation goes
// unnoticed.
constexpr time::Duration kCancelCheck = 20ms;
// The longest poll otherwise, and the least distance between two pace marks.
constexpr time::Duration kPaceCheck = 1s;
// A send queue of 2 GiB at 16 KiB in 30 s needs some 45 days.
constexpr time::Duration kMaxTail = std::chrono::hours(24 * 366);

// One address to try, copied out of the resolver's list.
struct Address {
  sockaddr_storage Storage{};
  socklen_t Size = 0;
};

// Appends to found, so that several lookups can fill one list. EAI_SYSTEM leaves the reason in
// errno, while the other codes have texts of their own.
Status lookUp(const char* name, const std::string& port, int flags, std::vector<Address>& found) {
  const addrinfo hints{.ai_flags = flags, .ai_family = AF_UNSPEC, .ai_socktype = SOCK_STREAM};
  addrinfo* list = nullptr;
  const int code = getaddrinfo(name, port.c_str(), &hints, &list);
  if (code == EAI_SYSTEM) return Error(os::SystemError("getaddrinfo"));
  if (code != 0) return Fail("{}", gai_strerror(code));
  for (const addrinfo* at = list; at != nullptr; at = at->ai_next) {
    // Keeps the copy below within Storage.
    if (at->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address& address = found.emplace_back();
    std::memcpy(&address.Storage, at->ai_addr, at->ai_addrlen);
    address.Size = at->ai_addrlen;
  }
  freeaddrinfo(list);
  return {};
}

// Names under "localhost" are this machine's loopback addresses, whatever the resolver says of them, so they need no
// lookup: reading the resolver's files took longer than connecting.
bool isLocalName(const std::string& host) {
  const std::string lower = text::ToLower(host);
  return lower == "localhost" || lower.ends_with(".localhost");
}

Result<std::vector<Address>> resolve(const std::string& host, const std::string& port) {
  std::vector<Address> found;
  Status looked;
  if (isLocalName(host)) {
    for (const char* loopback : {"127.0.0.1", "::1"}) {
      // Both flags keep this to parsing, with no name lookup. A failure at the first address skips
      // the second.
      if (looked.ok()) looked = lookUp(loopback, port, AI_NUMERICHOST | AI_NUMERICSERV, found);
    }
  } else {
    looked = lookUp(host.c_str(), port, AI_ADDRCONFIG, found);
  }
  if (!looked) return Fail("cannot resolve host {}: {}", host, looked.error());
  return found;
}

// Waits for the connection to open, and gives its error code.
Result<int> awaitConnected(int descriptor, const task::Context& context, const time::Stopwatch& started) {
  pollfd watched{.fd = descriptor, .events = POLLOUT};
  while (true) {
    QX_TRY(context.Check());
    const time::Duration left = kConnectTimeout - started.Elapsed();
    // Given as a code, not an error, so that Connect treats it like a time-out that the kernel
    // reports. An ended context is an error instead, and stops Connect without trying further
    // addresses.
    if (left <= 0s) return ETIMEDOUT;
    time::Duration slice = std::min(left, context.Remaining().value_or(left));
    if (context.CanEnd()) slice = std::min(slice, kCancelCheck);
    // The division rounds down, so one is added: a slice of 0.4 ms polls for 1 ms, where 0 would
    // spin.
    const int ready = poll(&watched, 1, static_cast<int>(slice / 1ms) + 1);
    if (ready < 0 && errno != EINTR) return errno;
    if (ready > 0) break;
  }
  // A socket turns writable when connecting fails too; SO_ERROR tells the two apart, with 0 for
  // success.
  int code = 0;
  socklen_t size = sizeof code;
  if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &code, &size) != 0) return errno;
  return code;
}

// The results are ignored: an option that cannot be set leaves the connection usable without it.
void tune(int descriptor) {
  const int on = 1;
  const int idle = kKeepAliveSeconds;
  setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(descriptor, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPINTVL, &idle, sizeof idle);
}

}  // namespace

std::string SizeText(uint64_t bytes) {
  constexpr std::pair<uint64_t, const char*> kUnits[] = {
      {uint64_t{1} << 30, "GiB"}, {1 << 20, "MiB"}, {1 << 10, "KiB"}};
  for (const auto& [unit, name] : kUnits) {
    // Takes the largest unit of which the size is a whole number of sixteenths: 1572864 is 24
    // times 65536, so "1.5 MiB", while 1025 leaves 1 over 64 and stays "1025 bytes".
    if (bytes >= unit && bytes % (unit / 16) == 0)
      return fmt::format("{:g} {}", static_cast<double>(bytes) / unit, name);
  }
  return fmt::format("{} bytes", bytes);
}

Result<Socket> Socket::Connect(const std::string& host, const std::string& port, const task::Context& context) {
  // Started before the lookup, so that resolving and every address tried draw on the same limit.
  const time::Stopwatch started;
  const std::vector<Address> addresses = QX_TRY(resolve(host, port));
  // The first failure is the one reported: under localhost the second address is ::1, whose failure where IPv6 is off
  // would hide that nothing listens on 127.0.0.1.
  int code = 0;
  for (const Address& address : addresses) {
    int failed = 0;
    os::File file(socket(address.Storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0), host);
    if (!file.IsOpen()) {
      failed = errno;
    } else if (connect(file.Descriptor(), reinterpret_cast<const sockaddr*>(&address.Storage), address.Size) != 0) {
      failed = errno;
      if (failed == EINPROGRESS) failed = QX_TRY(awaitConnected(file.Descriptor(), context, started));
    }
    if (failed == 0) {
      tune(file.Descriptor());
      return Socket(std::move(file));
    }
    // A time-out replaces an earlier code because it ends the loop: refused, then timed out, is
    // reported as timed out.
    if (code == 0 || failed == ETIMEDOUT) code = failed;
    if (failed == ETIMEDOUT) break;
  }
  // Still 0 only if the list was empty, as each failed attempt sets it.
  if (code == 0) code = EADDRNOTAVAIL;
  if (code == ETIMEDOUT) {
    return Fail("cannot connect to {} port {} within {}: {}", host, port, time::FormatDuration(kConnectTimeout),
                ErrTimeout);
  }
  return Fail("cannot connect to {} port {}: {}", host, port, Error(os::SystemError("connect", "", code)));
}

Result<size_t> Socket::Read(std::span<char> buffer) {
  while (true) {
    const ssize_t count = read(file_.Descriptor(), buffer.data(), buffer.size());
    if (count >= 0) {
      QX_TRY(progressed(true, static_cast<size_t>(count)));
      return static_cast<size_t>(count);
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return Error(os::SystemError("read"));
    QX_TRY(await(POLLIN));
  }
}

Status Socket::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error, where SIGPIPE would by default end the
    // process.
    const ssize_t count = send(file_.Descriptor(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count >= 0) {
      bytes.remove_prefix(static_cast<size_t>(count));
      // Must grow before taken() is called, which subtracts the queue from it.
      written_ += static_cast<size_t>(count);
      QX_TRY(progressed(false, taken()));
    } else if (errno == EAGAIN) {
      QX_TRY(await(POLLOUT));
    } else if (errno != EINTR) {
      return Error(os::SystemError("write"));
    }
  }
  return {};
}

// Polls without waiting. Only a result of 0 will do: waiting data, a close by the peer and a
// failed poll all give something else.
bool Socket::Idle() const {
  pollfd watched{.fd = file_.Descriptor(), .events = POLLIN};
  return file_.IsOpen() && poll(&watched, 1, 0) == 0;
}

// A set spending_ means that the budget's clock runs, so repeating a call with the same value
// changes nothing.
void Socket::MovingFile(bool moving) {
  if (moving && spending_) {
    spent_ += spending_->Elapsed();
    spending_.reset();
  } else if (!moving && !spending_) {
    spending_.emplace();
    // What the send queue still holds of the file is its bytes too, which may take as long as the pace allows: the
    // queue may hold megabytes, which the server takes only after the last write.
    if (const uint64_t queued = this->queued(); queued > 0 && patience_.BytesPerWindow > 0 && patience_.Window > 0s) {
      // Capped far beyond any real queue, so that a tiny pace cannot overflow the sum.
      const uint64_t windows = (queued + patience_.BytesPerWindow - 1) / patience_.BytesPerWindow;
      const uint64_t most = static_cast<uint64_t>(kMaxTail / patience_.Window);
      // Rounded up to whole windows: 2.5 MiB queued at 1 MiB per 10 s is 3 windows, and adds 30 s.
      tail_ = std::min(tail_ + patience_.Window * static_cast<int64_t>(std::min(windows, most)), kMaxTail);
    }
  }
}

// A failed query reads as an empty queue, so taken() then counts all that was written as taken.
uint64_t Socket::queued() const {
  int queued = 0;
  if (ioctl(file_.Descriptor(), SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return static_cast<uint64_t>(queued);
}

// Reports each byte once, so the result has to reach progressed. With 100 written, 30 queued and
// 50 already acknowledged, it gives 20 and remembers 70. The minimums keep the unsigned
// subtractions from wrapping.
uint64_t Socket::taken() {
  const uint64_t acknowledged = written_ - std::min(written_, queued());
  const uint64_t fresh = acknowledged - std::min(acknowledged, acknowledged_);
  acknowledged_ = std::max(acknowledged_, acknowledged);
  return fresh;
}

time::Duration Socket::Spent() const {
  // spent_ starts from the earlier exchanges' share, which is taken out here so that the tail can
  // offset only this exchange's time. With 10 s from before, 7 s of its own and a tail of 3 s, the
  // result is 14 s.
  const time::Duration own = spent_ - patience_.Spent + (spending_ ? spending_->Elapsed() : 0s);
  return patience_.Spent + std::max(own - tail_, time::Duration{});
}

time::Duration Socket::unspent() const {
  return patience_.Budget + tail_ - spent_ - (spending_ ? spending_->Elapsed() : 0s);
}

Status Socket::checkBudget() const {
  if (patience_.Budget <= 0s || !spending_ || unspent() > 0s) return {};
  return Fail("the call took longer than its limit of {}, apart from the file's bytes: {}",
              time::FormatDuration(patience_.Budget), ErrTimeout);
}

Status Socket::await(short events) {
  pollfd watched{.fd = file_.Descriptor(), .events = events};
  time::Stopwatch silent;
  while (true) {
    QX_TRY(context_.Check());
    QX_TRY(checkBudget());
    // A peer that takes what was sent is not silent, though the queue may take long to have room again.
    const uint64_t took = taken();
    if (took > 0) silent = {};
    if (patience_.Silence > 0s && silent.Elapsed() >= patience_.Silence) {
      return Fail("the server was silent for {}: {}", time::FormatDuration(patience_.Silence), ErrTimeout);
    }
    // Called even when nothing was taken, since the pace can also fail by time passing.
    QX_TRY(progressed(false, took));
    time::Duration slice = context_.Remaining().value_or(kPaceCheck);
    if (patience_.Silence > 0s) slice = std::min(slice, patience_.Silence - silent.Elapsed());
    if (patience_.Budget > 0s && spending_) slice = std::min(slice, unspent());
    // The limits above may already have run out by now, so a negative slice becomes 0.
    slice = std::clamp<time::Duration>(slice, 0s, context_.CanEnd() ? kCancelCheck : kPaceCheck);
    const int ready = poll(&watched, 1, static_cast<int>(slice / 1ms) + 1);
    if (ready < 0 && errno != EINTR) return Error(os::SystemError("poll"));
    // Errors and hang-ups end the wait too; the caller's next read or send then finds out which.
    if (ready > 0) return {};
  }
}

// busySince_ is left alone, as progressed restarts it at the phase's first byte. The send counters
// also stay, because they span the whole connection.
void Socket::restartPace(Phase phase) {
  phase_ = phase;
  busy_ = false;
  moved_ = 0;
  marks_.clear();
}

Status Socket::progressed(bool reading, size_t count) {
  const bool receiving = phase_ == Phase::kReceiving;
  // Bytes of the other direction count as none, but the window is still judged below.
  if (reading != receiving) count = 0;
  if (!busy_) {
    if (count == 0) return {};
    busy_ = true;
    busySince_ = {};
  }
  moved_ += count;
  if (patience_.BytesPerWindow == 0 || patience_.Window <= 0s) return {};
  const time::Duration now = busySince_.Elapsed();
  if (marks_.empty() || now - marks_.back().first >= kPaceCheck) marks_.emplace_back(now, moved_);
  while (marks_.size() > 1 && marks_[1].first <= now - patience_.Window) marks_.pop_front();
  // The front mark is now the newest that is at least a window old, if there is one. With a 10 s
  // window at 25 s, a mark at 15 s serves; until a full window has been seen, nothing is judged.
  if (now < patience_.Grace || marks_.front().first > now - patience_.Window) return {};
  // A window without a byte is silence, which has a limit of its own.
  if (const uint64_t recent = moved_ - marks_.front().second; recent == 0 || recent >= patience_.BytesPerWindow) {
    return {};
  }
  return Fail("the server {} fewer than {} in {}: {}", receiving ? "sent" : "took", SizeText(patience_.BytesPerWindow),
              time::FormatDuration(patience_.Window), ErrTimeout);
}

}  // namespace qx::http
