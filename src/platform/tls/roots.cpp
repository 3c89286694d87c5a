#include "platform/tls/roots.h"

#include <fcntl.h>

#include <algorithm>
#include <memory>
#include <span>
#include <utility>

#include "base/io/stream.h"
#include "base/os/env.h"
#include "base/os/file.h"
#include "base/task/context.h"
#include "base/text/quote.h"
#include "base/text/strings.h"
#include "base/time/time.h"
#include "platform/libcrypto/libcrypto.h"

namespace qx::tls {
namespace {

template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

// Roots are local files, of which the largest bundle is under a MiB. One that is still coming after this long is a pipe
// that nobody will finish, and every connection would wait for it.
constexpr size_t kMaxRootsSize = 16 << 20;
constexpr time::Duration kRootsPatience = 10s;

// Without a callback, a block that claims to be encrypted would ask the terminal for a password.
int noPassword(char*, int, int, void*) { return -1; }

// The bound of every file of roots that can keep its reader waiting, from the first such file on. A regular file never
// waits, and is read whatever is left.
const task::Context& patience() {
  static const auto& context = *new task::Context(task::Context().WithTimeout(kRootsPatience));
  return context;
}

// A file of roots, read whole within the bound. A named pipe is read as it comes: one that nobody writes, or that never
// ends, fails rather than hold every connection.
Result<std::string> readRootsFile(const std::string& path) {
  os::File file = QX_TRY(os::File::Open(path, O_RDONLY | O_NONBLOCK));
  const os::FileInfo info = QX_TRY(file.Stat());
  if (!info.IsRegular()) file.SetContext(patience());
  Result<std::string> bytes =
      io::ReadAtMost(file, kMaxRootsSize, "it", info.IsRegular() ? static_cast<size_t>(info.Size) : 0);
  if (!bytes && bytes.error().Is(task::ErrDeadlineExceeded)) {
    return Fail("it did not end within {}", time::FormatDuration(kRootsPatience));
  }
  return bytes;
}

// Adds what OpenSSL takes from a bundle: every certificate and revocation list in it, of which there must be one.
Status addBundle(X509_STORE* store, std::string_view pem) {
  const Owned<BIO> source(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_vfree);
  auto* const blocks = reinterpret_cast<OPENSSL_STACK*>(
      source ? PEM_X509_INFO_read_bio(source.get(), nullptr, noPassword, nullptr) : nullptr);
  ERR_clear_error();
  if (blocks == nullptr) return Fail("it is not a list of certificates");
  size_t count = 0;
  for (int i = 0; i < OPENSSL_sk_num(blocks); ++i) {
    auto* const block = static_cast<X509_INFO*>(OPENSSL_sk_value(blocks, i));
    if (block->x509 != nullptr && X509_STORE_add_cert(store, block->x509) == 1) ++count;
    if (block->crl != nullptr && X509_STORE_add_crl(store, block->crl) == 1) ++count;
    X509_INFO_free(block);
  }
  OPENSSL_sk_free(blocks);
  ERR_clear_error();
  if (count == 0) return Fail("it holds no certificate");
  return {};
}

// Adds what OpenSSL takes from a hashed directory's file: its certificates, of which there must be one, up to the first
// that fails, and those before it stay.
Status addHashed(X509_STORE* store, std::string_view pem) {
  const Owned<BIO> source(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_vfree);
  if (!source) return Fail("it cannot be held");
  for (size_t count = 0;; ++count) {
    const Owned<X509> certificate(PEM_read_bio_X509_AUX(source.get(), nullptr, noPassword, nullptr), X509_free);
    if (!certificate) {
      const bool ended = ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE;
      ERR_clear_error();
      if (!ended) return Fail("it is not a list of certificates");
      if (count == 0) return Fail("it holds no certificate");
      return {};
    }
    const bool added = X509_STORE_add_cert(store, certificate.get()) == 1;
    ERR_clear_error();
    if (!added) return Fail("its certificate number {} cannot be trusted", count + 1);
  }
}

// A root of the store, which keeps one copy of each: the one just read is dropped when another check added it first.
X509* stored(X509_STORE* store, const X509_NAME* name) {
  if (X509_STORE_lock(store) != 1) return nullptr;
  X509_OBJECT* const object = X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
  X509* const root = object != nullptr ? X509_OBJECT_get0_X509(object) : nullptr;
  X509_STORE_unlock(store);
  return root;
}

// A file that could not be read: as a message names it, and why.
using Unread = std::pair<std::string, Error>;

std::vector<Unread>& unreadHere() {
  thread_local std::vector<Unread> noted;
  return noted;
}

// One message for files that could not be read, each named once, and those that failed alike named together. One file
// keeps its cause whole, so that a limit of the system stays what callers find.
Error unreadError(const std::vector<Unread>& failures) {
  const std::string_view kFailed = "tls: cannot read the trusted certificates of";
  std::vector<std::string> causes;
  std::vector<std::vector<std::string>> labels;
  for (const Unread& failure : failures) {
    const std::string& label = failure.first;
    const std::string cause = failure.second.Message();
    size_t group = 0;
    // A cause of a system call names its file, and stands alone but for the same file again: each check that reached
    // the file noted it.
    const auto joins = [&](size_t at) {
      return causes[at] == cause && (cause.starts_with("it ") || labels[at].front() == label);
    };
    while (group < causes.size() && !joins(group)) ++group;
    if (group == causes.size()) {
      causes.push_back(cause);
      labels.emplace_back();
    }
    if (std::find(labels[group].begin(), labels[group].end(), label) == labels[group].end()) {
      labels[group].push_back(label);
    }
  }
  if (causes.size() == 1 && labels[0].size() == 1)
    return WithContext(failures[0].second, "{} {}", kFailed, labels[0][0]);
  const std::string unended = fmt::format("it did not end within {}", time::FormatDuration(kRootsPatience));
  std::vector<std::string> groups;
  for (size_t group = 0; group < causes.size(); ++group) {
    const std::vector<std::string>& named = labels[group];
    if (named.size() == 1) {
      groups.push_back(fmt::format("{}: {}", named[0], causes[group]));
      continue;
    }
    const std::string all =
        fmt::format("{} and {}", text::Join(std::span(named).first(named.size() - 1), ", "), named.back());
    groups.push_back(causes[group] == unended ? fmt::format("{}: they did not end within {} in all", all,
                                                            time::FormatDuration(kRootsPatience))
                                              : fmt::format("{}: each {}", all, causes[group].substr(3)));
  }
  return Error(fmt::format("{} {}", kFailed, text::Join(groups, "; nor of ")), failures[0].second);
}

}  // namespace

RootPaths RootPaths::FromEnvironment() {
  RootPaths paths{.Bundle = os::Getenv("SSL_CERT_FILE")};
  std::string directories = os::Getenv("SSL_CERT_DIR");
  // SSL_CERT_DIR takes the place of the default directory only: OpenSSL still reads its default bundle beside it.
  if (paths.Bundle.empty()) paths.Fallback = X509_get_default_cert_file();
  if (directories.empty()) directories = X509_get_default_cert_dir();
  // Each directory once, as OpenSSL takes them: one listed again would only be looked through again.
  for (std::string_view directory : text::Split(directories, ":")) {
    while (directory.size() > 1 && directory.ends_with('/')) directory.remove_suffix(1);
    if (directory.empty()) continue;
    if (std::find(paths.Directories.begin(), paths.Directories.end(), directory) != paths.Directories.end()) continue;
    paths.Directories.emplace_back(directory);
  }
  return paths;
}

Roots::Roots(RootPaths paths) : paths_(std::move(paths)) {}

Status Roots::AddTo(X509_STORE* store) {
  static X509_LOOKUP_METHOD* const method = [] {
    X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("qx roots");
    if (made != nullptr) X509_LOOKUP_meth_set_get_by_subject(made, bySubject);
    return made;
  }();
  X509_LOOKUP* const lookup = method != nullptr ? X509_STORE_add_lookup(store, method) : nullptr;
  if (lookup != nullptr) X509_LOOKUP_set_method_data(lookup, this);
  if (paths_.Bundle.empty()) return {};
  const std::string label = fmt::format("SSL_CERT_FILE {}", Quote(paths_.Bundle));
  const Result<std::string> pem = readRootsFile(paths_.Bundle);
  const Status added = pem ? addBundle(store, *pem) : Status(pem.error());
  if (!added) return unreadError({{label, added.error()}});
  return {};
}

std::optional<Error> Roots::TakeUnread() {
  std::vector<Unread> noted = std::exchange(unreadHere(), {});
  if (noted.empty()) return std::nullopt;
  return unreadError(noted);
}

int Roots::bySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* found) {
  auto* const roots = static_cast<Roots*>(X509_LOOKUP_get_method_data(lookup));
  if (roots == nullptr || type != X509_LU_X509) return 0;
  int hashed = 0;
  const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &hashed);
  if (hashed != 1) return 0;
  X509_STORE* const store = X509_LOOKUP_get_store(lookup);
  // The root of the first directory that holds it, then of the fallback.
  const auto give = [&](X509* root) {
    // The store keeps it, and the caller takes a reference of its own, as from OpenSSL's lookups.
    if (X509_OBJECT_set1_X509(found, root) != 1) return 0;
    X509_free(root);
    return 1;
  };
  for (const std::string& directory : roots->paths_.Directories) {
    for (int suffix = 0;; ++suffix) {
      const std::string path = fmt::format("{}/{:08x}.{}", directory, hash, suffix);
      // As in OpenSSL, a file that fails ends the directory's files of the hash: a later one is not trusted.
      if (!os::Exists(path) || !roots->readHashed(store, path)) break;
    }
    if (X509* const root = stored(store, name)) return give(root);
  }
  if (roots->paths_.Fallback.empty()) return 0;
  roots->readFallback(store);
  if (X509* const root = stored(store, name)) return give(root);
  return 0;
}

bool Roots::readHashed(X509_STORE* store, const std::string& path) {
  {
    const std::lock_guard lock(mutex_);
    if (const auto failed = failed_.find(path); failed != failed_.end()) {
      unreadHere().emplace_back(failed->second.Label, failed->second.Cause);
      return false;
    }
  }
  const Result<std::string> pem = readRootsFile(path);
  const Status added = pem ? addHashed(store, *pem) : Status(pem.error());
  if (added) return true;
  const std::lock_guard lock(mutex_);
  const Failure& failure =
      failed_.try_emplace(path, Failure{.Label = Quote(path), .Cause = added.error()}).first->second;
  unreadHere().emplace_back(failure.Label, failure.Cause);
  return false;
}

// Read once, by the first check that needs it; another waits for it. A bundle that is not there is none, as for
// OpenSSL.
void Roots::readFallback(X509_STORE* store) {
  const std::lock_guard lock(fallbackMutex_);
  const std::string& path = paths_.Fallback;
  if (!fallbackRead_) {
    fallbackRead_ = true;
    if (!os::Exists(path)) return;
    const Result<std::string> pem = readRootsFile(path);
    const Status added = pem ? addBundle(store, *pem) : Status(pem.error());
    if (added) return;
    const std::lock_guard failing(mutex_);
    failed_.try_emplace(path, Failure{.Label = Quote(path), .Cause = added.error()});
  }
  const std::lock_guard failing(mutex_);
  if (const auto failed = failed_.find(path); failed != failed_.end()) {
    unreadHere().emplace_back(failed->second.Label, failed->second.Cause);
  }
}

}  // namespace qx::tls
