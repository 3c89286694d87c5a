#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/io/stream.h"
#include "base/os/file.h"
#include "base/task/event.h"
#include "platform/tls/certificate.h"

namespace qx::tls {

enum class Role { kClient, kServer };

// TLS over a byte stream. For one thread at a time. libssl is loaded by the first connection, not at start-up.
class Connection : public io::Reader, public io::Writer {
 public:
  // Mutual TLS 1.3 between two ends that know each other's certificate. No authority, name or date counts: the peer
  // must show exactly that certificate. The socket must outlive the connection; its context bounds the handshake, and
  // later the reads and writes.
  static Result<std::unique_ptr<Connection>> Establish(os::File& socket, Role role, const Certificate& own,
                                                       std::string_view peerPEM);

  // TLS 1.2 or later to a server, whose certificate must be good for the host (a name or an address) and lead to a root
  // that OpenSSL's default paths would find (roots.h). The transport must outlive the connection, and bounds the
  // handshake as it does later reads and writes.
  static Result<std::unique_ptr<Connection>> Connect(io::Reader& in, io::Writer& out, const std::string& host);

  // Whether a read gave the end of the stream because the transport closed without the peer's close_notify: what came
  // before may have been cut short by anyone on the path.
  virtual bool Cut() const = 0;
  // Whether it holds bytes of the peer's that no read has taken yet.
  virtual bool Holding() const = 0;
};

// Loads libcrypto, then starts loading libssl and making the client's settings on another thread, for a caller that has
// other work before its first connection: made later, they would compete with that work. A failure is left for Connect
// to report. The event is set once their context exists, before the roots of trust are read, or once making them
// failed; every call gives the same one.
task::Event PrepareClient();

}  // namespace qx::tls
