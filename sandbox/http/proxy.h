#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/http/acceptor.h"
#include "sandbox/http/server.h"

namespace qx::sandbox {

// For HTTPS_PROXY: it leads hosts whose names are fixed to stand-ins. Any other host gets a 502, so nothing that goes
// through it leaves the machine.
class Proxy {
 public:
  Proxy() : Proxy(LoopbackListener()) {}

  std::string URL() const;

  // The host may be given as a URL. The server's certificate must be good for it.
  void Route(std::string_view host, const Server& server);

  // The hosts asked for so far, known or not.
  std::vector<std::string> Hosts() const;

 private:
  explicit Proxy(LoopbackListener listener);
  Status tunnel(os::File& client);
  int portFor(const std::string& host);

  const int port_;
  mutable std::mutex mutex_;
  std::map<std::string, int> ports_;
  std::vector<std::string> hosts_;
  Acceptor acceptor_;
};

}  // namespace qx::sandbox
