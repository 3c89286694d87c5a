#pragma once

#include <openssl/x509_vfy.h>

#include <compare>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

namespace qx::tls {

// Where the client's roots of trust are, as OpenSSL's default paths find them: one bundle, SSL_CERT_FILE where it is
// set and OpenSSL's default bundle where it is not, and the hashed directories of SSL_CERT_DIR, a list split by colons,
// where it is set and OpenSSL's default directory where it is not. A variable set empty names nothing, as for OpenSSL.
struct RootPaths {
  std::string Bundle;                    // none when empty
  bool Named = false;                    // by SSL_CERT_FILE, and so named in messages
  std::vector<std::string> Directories;  // hashed: only the files of a subject that a check asks for are read
  // The same, taken whole as one path, as OpenSSL's last lookup takes it: a directory whose files of a hash count in
  // any number, or a file. None when empty.
  std::string Store;

  static RootPaths FromEnvironment();
  auto operator<=>(const RootPaths&) const = default;
};

// The roots at those paths, served to a store as OpenSSL's own lookups fill it. The whole bundle counts as in the store
// from the start, so a directory is read for a subject only when the bundle has no certificate of it, and the store
// then weighs every candidate of the subject. Parsing a bundle whole costs milliseconds, so it is only indexed by
// subject, and a certificate is parsed once a check asks for its subject.
//
// A file that cannot be read gives nothing, as for OpenSSL, and is not read again; a check that reached it gives it as
// the cause. Every read, of a regular file on a hung mount as of a named pipe, is bounded by one bound, the same for
// all files of the process: however many there are, and however often they are listed, a command waits for them once.
class Roots {
 public:
  explicit Roots(RootPaths paths);
  Roots(const Roots&) = delete;
  Roots& operator=(const Roots&) = delete;

  // Reads the bundle, if there is one, and serves it and the directories to the store's checks. The store must not
  // outlive it.
  void AddTo(X509_STORE* store);

  // What the checks on this thread could not read since the last call: one error that names each file.
  static std::optional<Error> TakeUnread();

 private:
  // A file that could not be read, and why.
  struct Failure {
    std::string Label;  // the file, as a message names it
    Error Cause;
  };
  // A certificate of the bundle, indexed by the key of its subject, and parsed once a check asks for that.
  struct Bundled {
    std::string Key;
    std::string DER;       // dropped once taken
    bool Trusted = false;  // a trusted certificate, with OpenSSL's settings of trust after it
    bool Taken = false;    // under bundleMutex_
  };

  static Result<std::vector<Bundled>> readBundle(X509_STORE* store, std::string_view pem);
  static int bySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* found);
  void takeBundled(X509_STORE* store, const X509_NAME* name);
  bool readHashed(X509_STORE* store, const std::string& path);
  void readStore(X509_STORE* store, unsigned long hash);
  void noteFailed(const std::string& path);
  std::string bundleLabel() const;

  const RootPaths paths_;
  std::mutex mutex_;
  std::map<std::string, Failure> failed_;  // under mutex_
  std::mutex bundleMutex_;                 // held while certificates of the bundle are added
  std::vector<Bundled> bundled_;           // written before any check; each one's Taken under bundleMutex_
  bool spoiled_ = false;                   // under bundleMutex_
  std::mutex storeMutex_;                  // held while the store is listed
  std::optional<Result<std::vector<std::string>>> listed_;  // the store's names, under storeMutex_
};

}  // namespace qx::tls
