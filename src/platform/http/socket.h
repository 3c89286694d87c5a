#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "base/io/stream.h"
#include "base/os/file.h"
#include "base/task/context.h"
#include "base/time/time.h"

// Private to this package.
namespace qx::http {

// What a call may spend waiting. Silence is a wait in which no byte moves; pace is the least that has to move in each
// window that moves any, once the phase has been busy for a grace period since its first byte, so that a drip of bytes
// cannot hold a call for ever. A grace of at least the window and the silence keeps the bytes of the first moments,
// such as the end of a handshake, from counting against a server that then thinks quietly.
//
// A call that carries a file's bytes may rightly take long, so it has no deadline; the rest of it, such as the head of
// its reply, the reply to an upload or an error's body, shares a budget of time instead, which stops while the file's
// bytes move (Socket::MovingFile).
struct Patience {
  time::Duration Silence{};  // 0 is no limit
  time::Duration Grace{};    // 0 is no minimum pace
  time::Duration Window{};
  uint64_t BytesPerWindow = 0;
  time::Duration Budget{};  // 0 is none
  time::Duration Spent{};   // of the budget, by the call's earlier exchanges
};

// The half of an exchange that the pace follows: the bytes written while sending a request, the bytes read while
// receiving its reply. Only the exchange moves from one to the other. What the other direction moves meanwhile, such as
// TLS answering a key update in the middle of a reply, neither counts nor starts the pace afresh, or a server could
// switch the pace off by asking for it before each byte.
enum class Phase { kSending, kReceiving };

// A TCP connection, non-blocking and close-on-exec. Reads and writes end with the context, and fail once the peer
// tries the patience.
class Socket final : public io::Reader, public io::Writer {
 public:
  // Tries each address of the host in turn. The whole connecting is bounded by kConnectTimeout.
  static Result<Socket> Connect(const std::string& host, const std::string& port, const task::Context& context);

  void SetContext(task::Context context) { context_ = std::move(context); }
  // Also starts measuring the pace afresh, as receiving, which is what a handshake mostly does, and the budget.
  void SetPatience(const Patience& patience) {
    patience_ = patience;
    restartPace(Phase::kReceiving);
    spent_ = patience.Spent;
    tail_ = {};
    spending_.emplace();
  }
  // Whether the bytes that move now are a file's, which the budget does not count.
  void MovingFile(bool moving);
  // Of the budget, what the call has spent so far, for its next exchange. The time left to the send queue's tail is
  // this exchange's alone.
  time::Duration Spent() const;
  // Starts measuring the pace afresh if the exchange moves to another phase.
  void Enter(Phase phase) {
    if (phase != phase_) restartPace(phase);
  }

  Result<size_t> Read(std::span<char> buffer) override;
  Status Write(std::string_view bytes) override;

  // Whether a connection that lay idle is still good for a request: open, and with nothing unasked for to read.
  bool Idle() const;
  const os::File& File() const { return file_; }

 private:
  explicit Socket(os::File file) : file_(std::move(file)) {}
  Status await(short events);
  Status progressed(bool reading, size_t count);
  void restartPace(Phase phase);
  // Bytes written that the peer has not taken yet.
  uint64_t queued() const;
  // Bytes that the peer has taken of those written since the last call, as the send queue shrinks.
  uint64_t taken();
  time::Duration unspent() const;
  Status checkBudget() const;

  os::File file_;
  task::Context context_;
  Patience patience_;
  // The pace of the phase, from its first byte.
  Phase phase_ = Phase::kReceiving;
  bool busy_ = false;
  time::Stopwatch busySince_;
  uint64_t moved_ = 0;
  std::deque<std::pair<time::Duration, uint64_t>> marks_;  // (since busySince_, moved_), about one a second
  // What is sent counts once the peer takes it: a send queue of megabytes fills at once, and then empties only as fast
  // as the peer reads.
  uint64_t written_ = 0;
  uint64_t acknowledged_ = 0;
  time::Duration spent_{};                   // of the budget, before spending_
  time::Duration tail_{};                    // added to the budget for the file's bytes left in the send queue
  std::optional<time::Stopwatch> spending_;  // unless the file's bytes are moving
};

inline constexpr time::Duration kConnectTimeout = 30s;

// Such as "256 MiB" or "4.0625 GiB".
std::string SizeText(uint64_t bytes);

}  // namespace qx::http
