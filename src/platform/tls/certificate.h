#pragma once

#include <string>
#include <vector>

namespace qx::tls {

// A self-signed certificate for a fresh P-256 key, good for a month.
struct Certificate {
  // A name may begin with "*."; 127.0.0.1 is always included.
  static Certificate Generate(const std::vector<std::string>& hostNames);

  std::string PEM;
  std::string KeyPEM;
};

}  // namespace qx::tls
