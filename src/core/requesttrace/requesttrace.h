#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/time/time.h"
#include "platform/http/transport.h"

// In debug mode every request to the account service is timed and logged.
namespace qx::requesttrace {

class Accumulator {
 public:
  void Add(time::Duration duration);
  int64_t Count() const { return count_; }
  time::Duration Total() const { return time::Duration(totalNanos_); }

 private:
  std::atomic<int64_t> count_ = 0;
  std::atomic<int64_t> totalNanos_ = 0;
};

// Traces the requests whose path begins with "/api/". It never logs a query.
class Tracer final : public http::Transport {
 public:
  Tracer(std::shared_ptr<http::Transport> base, Accumulator& accumulator)
      : base_(std::move(base)), accumulator_(accumulator) {}

  Result<http::Response> RoundTrip(const http::Request& request) override;

 private:
  std::shared_ptr<http::Transport> base_;
  Accumulator& accumulator_;
};

// Turns tracing on for the process, beginning with the default transport. Call it before any other thread runs.
void Enable();

// The transport in a Tracer when tracing is on, else as it is.
std::shared_ptr<http::Transport> Trace(std::shared_ptr<http::Transport> transport);

// Logs what the traced requests and the whole command took, when tracing is on.
void LogSummary(time::Duration commandDuration);

// The nearest whole number of milliseconds, such as "2ms".
std::string FormatMillis(time::Duration duration);

}  // namespace qx::requesttrace
