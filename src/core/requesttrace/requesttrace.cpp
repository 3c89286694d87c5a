/*
 * Times requests under "/api/" by wrapping a transport in a Tracer, which logs each one and adds
 * it to totals shared by the Tracers that Trace makes. Enable must precede Trace, which otherwise
 * returns its argument unwrapped.
 */
#include "core/requesttrace/requesttrace.h"

#include "base/log/log.h"
#include "base/url/url.h"

namespace qx::requesttrace {
namespace {

constinit Accumulator totals;
bool enabled = false;

}  // namespace

// The two counters are updated separately, so a concurrent reader may see a request counted before
// its time is added.
void Accumulator::Add(time::Duration duration) {
  ++count_;
  totalNanos_ += duration.count();
}

Result<http::Response> Tracer::RoundTrip(const http::Request& request) {
  const auto url = url::Parse(request.URL);
  if (!url || !url->Path.starts_with("/api/")) return base_->RoundTrip(request);

  const time::Stopwatch stopwatch;
  Result<http::Response> response = base_->RoundTrip(request);
  const time::Duration elapsed = stopwatch.Elapsed();

  std::vector<log::Field> fields = {{"data_source", "network"},
                                    {"method", request.Method},
                                    {"path", url->Path},
                                    {"dur", FormatMillis(elapsed)},
                                    {"retry", !request.Header.Get("QX-Retry-Reason").empty()}};
  // A failed request is still logged and counted, with its error as an extra field.
  if (!response) fields.emplace_back("err", response.error());
  log::Write(log::Level::kDebug, "server request", std::move(fields));
  accumulator_.Add(elapsed);
  return response;
}

void Enable() {
  // Must be set before the call to Trace below, which checks it.
  enabled = true;
  http::SetDefaultTransport(Trace(http::DefaultTransport()));
}

std::shared_ptr<http::Transport> Trace(std::shared_ptr<http::Transport> transport) {
  if (!enabled) return transport;
  return std::make_shared<Tracer>(std::move(transport), totals);
}

void LogSummary(time::Duration commandDuration) {
  if (!enabled) return;
  log::Debug("server requests complete",
             {{"requests", totals.Count()}, {"total_request_time", FormatMillis(totals.Total())}});
  log::Debug("command complete", {{"total_command_time", FormatMillis(commandDuration)}});
}

std::string FormatMillis(time::Duration duration) {
  // Division truncates towards zero, so the half takes the sign of the duration: 1500us becomes
  // 2ms and -1500us becomes -2ms.
  const time::Duration half = duration < 0s ? -500us : 500us;
  return fmt::format("{}ms", (duration + half) / 1ms);
}

}  // namespace qx::requesttrace
