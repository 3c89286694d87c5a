#pragma once

#include <memory>
#include <string_view>

#include "base/io/stream.h"
#include "base/os/file.h"
#include "platform/tls/certificate.h"

namespace qx::tls {

enum class Role { kClient, kServer };

// Mutual TLS 1.3 between two ends that know each other's certificate. No authority, name or date counts: the peer must
// show exactly that certificate. For one thread at a time. libssl is loaded by the first connection, not at start-up.
class Connection : public io::Reader, public io::Writer {
 public:
  // The socket must outlive the connection; its context bounds the handshake, and later the reads and writes.
  static Result<std::unique_ptr<Connection>> Establish(os::File& socket, Role role, const Certificate& own,
                                                       std::string_view peerPEM);
};

}  // namespace qx::tls
