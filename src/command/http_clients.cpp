#include "command/http_clients.h"

#include "core/requesttrace/requesttrace.h"

namespace qx::command {

http::Client CompressionDisabledHTTPClient() {
  return {.Transport = requesttrace::Trace(http::NewTransport({.Compression = false}))};
}

http::Client ConcurrencySafeHTTPClient(size_t maxConnectionsPerHost, time::Duration timeout) {
  auto transport = http::NewTransport({.Compression = false, .MaxConnectionsPerHost = maxConnectionsPerHost});
  return {.Transport = requesttrace::Trace(std::move(transport)), .Timeout = timeout};
}

}  // namespace qx::command
