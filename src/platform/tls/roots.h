#pragma once

#include <openssl/x509_vfy.h>

#include <compare>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result/result.h"

namespace qx::tls {

// Where the client's roots of trust are, found as OpenSSL's default paths find them: SSL_CERT_FILE in place of its
// default bundle, and SSL_CERT_DIR, a list split by colons, in place of its default directory.
struct RootPaths {
  std::string Bundle;                    // read whole before any check
  std::vector<std::string> Directories;  // hashed: only the files of a subject that a check asks for are read
  // Without SSL_CERT_FILE, OpenSSL's default bundle, which is read only once the directories lack a root that a check
  // asks for: distributions that keep their roots in a bundle alone are served, and where a directory serves, nothing
  // more is read.
  std::string Fallback;

  static RootPaths FromEnvironment();
  auto operator<=>(const RootPaths&) const = default;
};

// The roots at those paths, served to a store. A file that cannot be read is not read again; the check that needed it
// gives it as the cause. Every file that can keep a reader waiting, a named pipe say, is read within one bound, the
// same for all such files of the process: however many there are, and however often they are listed, a command waits
// for them once.
class Roots {
 public:
  explicit Roots(RootPaths paths);
  Roots(const Roots&) = delete;
  Roots& operator=(const Roots&) = delete;

  // Reads the bundle, if there is one, and serves the rest to the store's checks. The store must not outlive it.
  Status AddTo(X509_STORE* store);

  // What the checks on this thread could not read since the last call: one error that names each file.
  static std::optional<Error> TakeUnread();

 private:
  // A file that could not be read, and why.
  struct Failure {
    std::string Label;  // the file, as a message names it
    Error Cause;
  };

  static int bySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* found);
  bool readHashed(X509_STORE* store, const std::string& path);
  void readFallback(X509_STORE* store);

  const RootPaths paths_;
  std::mutex mutex_;
  std::map<std::string, Failure> failed_;  // under mutex_
  std::mutex fallbackMutex_;               // held while the fallback is read
  bool fallbackRead_ = false;              // under fallbackMutex_
};

}  // namespace qx::tls
