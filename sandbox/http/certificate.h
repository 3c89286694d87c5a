#pragma once

#include <string>
#include <vector>

namespace qx::sandbox {

// A self-signed certificate, good for a month. Clients trust it through SSL_CERT_FILE.
struct Certificate {
  // A name may begin with "*."; 127.0.0.1 is always included.
  static Certificate Generate(const std::vector<std::string>& hostNames);

  std::string PEM;
  std::string KeyPEM;
};

}  // namespace qx::sandbox
