#pragma once

#include <memory>

#include "base/io/stream.h"
#include "base/task/context.h"
#include "base/url/url.h"

namespace qx::http {

// A bare connection to a server, for a protocol that takes over from HTTP/1.1. For one thread at a time.
class Stream : public io::Reader, public io::Writer {
 public:
  // From now on, reads and writes fail when the context ends.
  virtual void SetContext(task::Context context) = 0;
};

// Connects to the host of an http or https URL as a transport would, with its TLS and its proxy, and sends nothing. The
// context is also the stream's first.
Result<std::unique_ptr<Stream>> Dial(const url::URL& server, const task::Context& context);

}  // namespace qx::http
