#pragma once

#include <mutex>
#include <string>

#include "sandbox/http/proxy.h"
#include "sandbox/http/server.h"

namespace qx::sandbox {

// The update check and the two download hosts, behind a proxy. There is no update until one is published.
class Releases {
 public:
  Releases(const Certificate& certificate, Proxy& proxy);

  void Publish(std::string version, std::string archive);

  // For their faults and their records of requests.
  Server& Check() { return check_; }
  Server& Primary() { return primary_; }
  Server& Backup() { return backup_; }

 private:
  Response check(const Request& request);
  Response download(const Request& request);

  std::mutex mutex_;
  std::string version_;
  std::string archive_;
  Server check_;
  Server primary_;
  Server backup_;
};

}  // namespace qx::sandbox
