#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/http/certificate.h"
#include "sandbox/http/message.h"

namespace qx::sandbox {

// A way for a server to misbehave.
struct Fault {
  enum Kind {
    kAnswer,    // gives Reply, and does nothing
    kReplay,    // gives again the reply last sent to a request that fits Replays, as it was sent, and does nothing
    kStall,     // does nothing, and stays silent until the client or the server leaves
    kHangUp,    // does nothing, and closes the connection
    kTruncate,  // does the work, and closes the connection halfway through the reply
    kCorrupt,   // does the work, and changes one character of the reply
    kUnframed,  // does the work, and sends the reply with no length, ended by a close without TLS close_notify
    kOverlong,  // does the work, and sends the reply's body, then zeros that never end
    // Hostile replies, which do nothing and end only when the client leaves:
    kHugeLength,        // declares 10 GB, and sends them
    kEndless,           // a chunked body that never ends
    kGzipBomb,          // 5 MiB of gzip that unpacks to 5 GiB
    kDrip,              // a reply of a few bytes, one each second
    kHugeField,         // a header field whose value never ends
    kEndlessChunkLine,  // a chunk-size line of zeros that never ends
    kLongExtensions,    // chunks of one byte, each with 60 KB of extension
    kEndlessTrailers,   // trailer fields that never end
    kEndlessInterim,    // 100 Continue, again and again
    kUnaskedUpgrade,    // 101 Switching Protocols to an ordinary request
    // Drips that keep the pace, a KiB each second, so that only a deadline ends those that never end:
    kPacedHead,  // a head whose fields never end
    kPacedBody,  // a reply of Reply's status and body; without a body, one of 100 MB that never ends
    // The drip, asking for new keys before each byte: by a TLS 1.3 key update, or by a TLS 1.2 renegotiation, for
    // which connections are made with TLS 1.2 while the fault is pending.
    kKeyUpdateDrip,
    kRenegotiationDrip,
    // Not a fault: a sound reply of 1 MiB that renews its keys by a TLS 1.3 key update before each of its 16 pieces,
    // as a server may over a long download.
    kSixteenKeyUpdates,
  };
  static constexpr int kAlways = -1;

  std::string Route = "*";  // a pattern of Request::Match
  Kind Does = kAnswer;
  Response Reply;
  std::string
      Replays;  // a pattern of Request::Match; empty for Route. Its last reply is taken when the fault is injected
  int Times = 1;
  int After = 0;  // so many fitting requests pass first
  // When set, only a request that asks this (Request::Asked) fits, as with a proxy that keeps its recordings by it.
  std::string Asked;
};

// An HTTP/1.1 server on a free port of 127.0.0.1, with TLS if it has a certificate. Each connection has a thread, so
// the handler is called concurrently. Destroying the server ends them all.
class Server {
 public:
  using Handler = std::function<Response(const Request&)>;

  explicit Server(Handler handler, const std::optional<Certificate>& certificate = std::nullopt);
  ~Server();

  int Port() const;
  std::string URL(std::string_view host = "127.0.0.1") const;

  void Inject(Fault fault);
  void ClearFaults();

  // The requests received so far that fit the pattern. A body of over a mebibyte is not kept.
  std::vector<Request> Requests(std::string_view route = "*") const;
  // The replies sent to them, in the same order, as they were sent: with a Fault::kAnswer or kReplay, a proxy that sees
  // the traffic can give one of them again, to another request.
  std::vector<Response> Replies(std::string_view route = "*") const;
  void ForgetRequests();

 private:
  class Listener;
  std::unique_ptr<Listener> listener_;
};

}  // namespace qx::sandbox
