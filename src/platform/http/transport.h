#pragma once

#include <memory>

#include "base/result/result.h"
#include "base/time/time.h"
#include "platform/http/message.h"

namespace qx::http {

// A connection took too long to open, fell silent, or moved too slowly. To recognise every kind of time-out, use
// IsTimeout.
inline constexpr Sentinel ErrTimeout{"i/o timeout"};
bool IsTimeout(const Error& error);

// The failure of a request that was sent and may change something, worded so that nobody takes it for a refusal.
Error InDoubt(const Error& failure);

// One exchange, without following redirects. A reply of any status is a success. Safe from any thread.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual Result<Response> RoundTrip(const Request& request) = 0;
};

inline constexpr time::Duration kSilenceLimit = 60s;

// The longest that a call may take, redirects and the whole reply included, when its context has no deadline and it
// does not carry a file's bytes. No call with small bodies comes near it even on a slow link; it ends in bounded time
// a server that keeps up the minimum pace with a reply that never ends. A file may rightly take longer on a slow link,
// and its size cap and the pace bound it instead, while the rest of its call, from connecting to the end of the reply,
// has as long in all (TransportOptions::FileCallBudget).
inline constexpr time::Duration kCallDeadline = 10min;

struct TransportOptions {
  // Asks for gzip and unpacks it, unless the request has an Accept-Encoding of its own.
  bool Compression = true;
  // Further requests to a host wait for their turn. 0 is no limit.
  size_t MaxConnectionsPerHost = 0;
  // A request fails once no byte has moved for so long.
  time::Duration SilenceLimit = kSilenceLimit;
  // Once bytes have moved one way for the grace period, each window that moves any has to move the minimum, or the
  // request fails: else a drip of bytes could hold it for ever. 16 KiB in 30 s lets a link of 8 kbit/s through. 0 is no
  // minimum.
  time::Duration PaceGrace = 60s;
  time::Duration PaceWindow = 30s;
  uint64_t MinBytesPerWindow = 16 << 10;
  // For a call that carries a file, its redirects and retries included: the most time that may pass, from connecting
  // to the end of the reply, while the file's bytes are not moving, such as for the head of the reply, the reply to an
  // upload or the body of an error. 0 is no limit.
  time::Duration FileCallBudget = kCallDeadline;
};

// A transport over the network: TLS 1.2 or later, verified against the system's roots, SSL_CERT_FILE and SSL_CERT_DIR,
// and through the proxy of proxy.h. All of them share one pool of connections. Making one costs nothing; the first
// request to an https server loads libssl.
std::shared_ptr<Transport> NewTransport(TransportOptions options = {});

// The transport of every client that has none of its own. Null restores the plain one.
std::shared_ptr<Transport> DefaultTransport();
void SetDefaultTransport(std::shared_ptr<Transport> transport);

}  // namespace qx::http
