#include "platform/tls/roots.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include "base/io/stream.h"
#include "base/os/env.h"
#include "base/os/file.h"
#include "base/task/context.h"
#include "base/task/event.h"
#include "base/text/quote.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/time/time.h"
#include "platform/libcrypto/libcrypto.h"

namespace qx::tls {
namespace {

template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

// Roots are local files, of which the largest bundle is under a MiB. One that is still coming after this long is on a
// mount that hangs, or a pipe that nobody will finish, and every connection would wait for it.
constexpr size_t kMaxRootsSize = 16 << 20;
constexpr time::Duration kRootsPatience = 10s;
// How long a read may take before it counts as waiting, and what one gets once the bound is spent: a file that answers
// at once is always read.
constexpr time::Duration kRootsMoment = 100ms;

// Without a callback, a block that claims to be encrypted would ask the terminal for a password.
int noPassword(char*, int, int, void*) { return -1; }

// Whether a file that is not there is none, or a failure.
enum class Missing { kNone, kFails };

// A file of roots, whole. A named pipe is opened without waiting for a writer, and read as it comes: a writer is
// waited for, and then the end. It gives up by itself in the end, as the reader will have.
Result<std::optional<std::string>> readRootsFile(const std::string& path, Missing missing) {
  if (missing == Missing::kNone && !os::Exists(path)) return std::nullopt;
  os::File file = QX_TRY(os::File::Open(path, O_RDONLY | O_NONBLOCK));
  const os::FileInfo info = QX_TRY(file.Stat());
  if (!info.IsRegular()) file.SetContext(task::Context().WithTimeout(kRootsPatience));
  Result<std::string> bytes =
      io::ReadAtMost(file, kMaxRootsSize, "it", info.IsRegular() ? static_cast<size_t>(info.Size) : 0);
  if (!bytes && bytes.error().Is(task::ErrDeadlineExceeded)) {
    return Fail("it did not end within {}", time::FormatDuration(kRootsPatience));
  }
  return QX_TRY(std::move(bytes));
}

// The end of the bound that every read of roots shares, set by the first read that does not end at once.
std::atomic<int64_t>& patienceEnds() {
  static std::atomic<int64_t> ends = 0;  // in nanoseconds of the steady clock; 0 until set
  return ends;
}

// Does the work on a thread of its own, as nothing can interrupt a read from a hung mount, and waits for it within the
// shared bound. Work that is given up keeps its thread until it ends, or the process does.
template <class T>
Result<T> withinBound(std::function<Result<T>()> work) {
  struct Read {
    std::optional<Result<T>> Got;
  };
  const auto read = std::make_shared<Read>();
  const task::Event done = task::Spawn([read, work = std::move(work)] { read->Got.emplace(work()); });
  if (!done.WaitFor(kRootsMoment)) {
    const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    int64_t ends = 0;
    patienceEnds().compare_exchange_strong(ends, now + std::chrono::nanoseconds(kRootsPatience).count());
    const int64_t left = patienceEnds().load() - now;
    if (left <= 0 || !done.WaitFor(std::chrono::nanoseconds(left))) {
      return Fail("it did not end within {}", time::FormatDuration(kRootsPatience));
    }
  }
  return std::move(*read->Got);
}

Result<std::optional<std::string>> readWithinBound(const std::string& path, Missing missing) {
  return withinBound<std::optional<std::string>>([path, missing] { return readRootsFile(path, missing); });
}

// The store's names: a directory's, or the file itself as "".
Result<std::vector<std::string>> listStore(const std::string& path) {
  const Result<os::FileInfo> info = os::Stat(path);
  if (!info) return std::vector<std::string>{};
  if (!info->IsDir()) return std::vector<std::string>{""};
  return os::ReadDir(path);
}

// Whether a name of the store's directory is one of the hash's: its eight digits in any letter case, a dot, an "r" or
// not, and a number.
bool isOfHash(std::string_view name, unsigned long hash) {
  const std::string digits = fmt::format("{:08x}.", hash);
  if (name.size() <= digits.size() || !text::EqualFold(name.substr(0, digits.size()), digits)) return false;
  std::string_view number = name.substr(digits.size());
  if (number.starts_with('r')) number.remove_prefix(1);
  return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One element of DER: its tag, and its contents.
struct Element {
  unsigned char Tag = 0;
  std::string_view Contents;
  std::string_view Whole;  // with its tag and length
};

// Takes the next element from the front of the bytes. Only the short forms of tags and definite lengths are DER.
std::optional<Element> takeElement(std::string_view& bytes) {
  if (bytes.size() < 2 || (bytes[0] & 0x1f) == 0x1f) return std::nullopt;
  size_t length = static_cast<unsigned char>(bytes[1]);
  size_t head = 2;
  if (length & 0x80) {
    const size_t count = length & 0x7f;
    if (count == 0 || count > 4 || bytes.size() < head + count) return std::nullopt;
    length = 0;
    for (size_t i = 0; i < count; ++i) length = length << 8 | static_cast<unsigned char>(bytes[head + i]);
    head += count;
  }
  if (bytes.size() - head < length) return std::nullopt;
  const Element element{.Tag = static_cast<unsigned char>(bytes[0]),
                        .Contents = bytes.substr(head, length),
                        .Whole = bytes.substr(0, head + length)};
  bytes.remove_prefix(head + length);
  return element;
}

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kSet = 0x31;

// The subject of a certificate's DER: the sixth element of its body, after an optional version.
std::optional<std::string_view> subjectOf(std::string_view der) {
  const std::optional<Element> certificate = takeElement(der);
  if (!certificate || certificate->Tag != kSequence) return std::nullopt;
  std::string_view outer = certificate->Contents;
  const std::optional<Element> body = takeElement(outer);
  if (!body || body->Tag != kSequence) return std::nullopt;
  std::string_view fields = body->Contents;
  std::optional<Element> field = takeElement(fields);
  if (field && field->Tag == 0xa0) field = takeElement(fields);  // the version
  // Past the serial number, the algorithm, the issuer and the validity.
  for (int skipped = 0; field && skipped < 4; ++skipped) field = takeElement(fields);
  if (!field || field->Tag != kSequence) return std::nullopt;
  return field->Whole;
}

// A key of a name that equal names share under OpenSSL's comparison, which takes each string of an attribute as UTF-8,
// without the spaces around it, with each run of spaces as one, and in ASCII lower case, whatever its type; and the
// attributes of one part in any order. The key keeps of such a string only its ASCII letters and digits, and so may
// join names that differ: the certificates of a key are candidates, which the store then compares itself.
std::optional<std::string> nameKey(std::string_view der) {
  const std::optional<Element> name = takeElement(der);
  if (!name || name->Tag != kSequence) return std::nullopt;
  std::string key;
  for (std::string_view parts = name->Contents; !parts.empty();) {
    const std::optional<Element> part = takeElement(parts);
    if (!part || part->Tag != kSet) return std::nullopt;
    std::vector<std::string> attributes;
    for (std::string_view each = part->Contents; !each.empty();) {
      const std::optional<Element> attribute = takeElement(each);
      if (!attribute || attribute->Tag != kSequence) return std::nullopt;
      std::string_view pair = attribute->Contents;
      const std::optional<Element> type = takeElement(pair);
      const std::optional<Element> value = takeElement(pair);
      if (!type || !value) return std::nullopt;
      std::string described(type->Whole);
      // UTF8String, PrintableString, T61String (as Latin-1), IA5String, UniversalString, VisibleString, BMPString.
      size_t unit = 0;
      switch (value->Tag) {
        case 0x0c:
        case 0x13:
        case 0x14:
        case 0x16:
        case 0x1a: unit = 1; break;
        case 0x1e: unit = 2; break;
        case 0x1c: unit = 4; break;
        default: break;
      }
      if (unit == 0) {
        described += value->Whole;
      } else {
        described += '\0';
        const std::string_view text = value->Contents;
        for (size_t at = 0; at + unit <= text.size(); at += unit) {
          const auto last = static_cast<unsigned char>(text[at + unit - 1]);
          const bool ascii =
              std::all_of(text.begin() + at, text.begin() + at + unit - 1, [](char c) { return c == 0; });
          if (ascii && last < 0x80 && std::isalnum(last)) described += static_cast<char>(std::tolower(last));
        }
      }
      attributes.push_back(fmt::format("{}:{}", described.size(), described));
    }
    std::sort(attributes.begin(), attributes.end());
    key += fmt::format("{}{{{}}}", attributes.size(), text::Join(attributes, ""));
  }
  return key;
}

// The key of the name that a check asks for.
std::optional<std::string> nameKey(const X509_NAME* name) {
  const unsigned char* der = nullptr;
  size_t size = 0;
  if (X509_NAME_get0_der(name, &der, &size) != 1) return std::nullopt;
  return nameKey(std::string_view(reinterpret_cast<const char*>(der), size));
}

// Adds what OpenSSL takes from a hashed directory's file: its certificates, of which there must be one, up to the first
// that fails, and those before it stay. Each is first shown to `adding`.
Status addHashed(X509_STORE* store, std::string_view pem, const std::function<void(X509*)>& adding) {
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
    adding(certificate.get());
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
  const std::optional<std::string> file = os::LookupEnv("SSL_CERT_FILE");
  const std::optional<std::string> directories = os::LookupEnv("SSL_CERT_DIR");
  // Each in place of OpenSSL's default of its kind: with SSL_CERT_FILE set, the default bundle is not read.
  RootPaths paths{.Bundle = file.value_or(X509_get_default_cert_file()), .Named = file.has_value()};
  // Each directory once, as OpenSSL takes them: one listed again would only be looked through again.
  paths.Store = directories.value_or(X509_get_default_cert_dir());
  for (std::string_view directory : text::Split(paths.Store, ":")) {
    while (directory.size() > 1 && directory.ends_with('/')) directory.remove_suffix(1);
    if (directory.empty()) continue;
    if (std::find(paths.Directories.begin(), paths.Directories.end(), directory) != paths.Directories.end()) continue;
    paths.Directories.emplace_back(directory);
  }
  return paths;
}

Roots::Roots(RootPaths paths) : paths_(std::move(paths)) {}

// The blocks of a bundle, as OpenSSL's reader of a bundle takes them: every certificate and revocation list, of which
// there must be one, where a block that fails spoils the whole file. The revocation lists are few, and go to the store
// at once.
Result<std::vector<Roots::Bundled>> Roots::readBundle(X509_STORE* store, std::string_view pem) {
  const Owned<BIO> source(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_vfree);
  if (!source) return Fail("it cannot be held");
  std::vector<Bundled> certificates;
  std::vector<Owned<X509_CRL>> lists;
  while (true) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long size = 0;
    const bool read = PEM_read_bio(source.get(), &name, &header, &data, &size) == 1;
    const bool ended = !read && ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE;
    ERR_clear_error();
    const std::string kind = read ? name : "";
    const std::string der = read ? std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)) : "";
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    if (ended) break;
    if (!read) return Fail("it is not a list of certificates");
    if (kind == PEM_STRING_X509 || kind == PEM_STRING_X509_OLD || kind == PEM_STRING_X509_TRUSTED) {
      const std::optional<std::string_view> subject = subjectOf(der);
      std::optional<std::string> key = subject ? nameKey(*subject) : std::nullopt;
      if (!key) return Fail("its certificate number {} is malformed", certificates.size() + 1);
      certificates.push_back({.Key = *std::move(key), .DER = der, .Trusted = kind == PEM_STRING_X509_TRUSTED});
    } else if (kind == PEM_STRING_X509_CRL) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
      Owned<X509_CRL> list(d2i_X509_CRL(nullptr, &bytes, static_cast<long>(der.size())), X509_CRL_free);
      ERR_clear_error();
      if (!list) return Fail("its revocation list number {} is malformed", lists.size() + 1);
      lists.push_back(std::move(list));
    }
  }
  if (certificates.empty() && lists.empty()) return Fail("it holds no certificate");
  for (const Owned<X509_CRL>& list : lists) X509_STORE_add_crl(store, list.get());
  ERR_clear_error();
  return certificates;
}

void Roots::AddTo(X509_STORE* store) {
  static X509_LOOKUP_METHOD* const method = [] {
    X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("qx roots");
    if (made != nullptr) X509_LOOKUP_meth_set_get_by_subject(made, bySubject);
    return made;
  }();
  X509_LOOKUP* const lookup = method != nullptr ? X509_STORE_add_lookup(store, method) : nullptr;
  if (lookup != nullptr) X509_LOOKUP_set_method_data(lookup, this);
  if (paths_.Bundle.empty()) return;
  // A default bundle that is not there is none, as for OpenSSL; one that SSL_CERT_FILE names is missed.
  const Result<std::optional<std::string>> pem =
      readWithinBound(paths_.Bundle, paths_.Named ? Missing::kFails : Missing::kNone);
  if (pem && !*pem) return;
  Result<std::vector<Bundled>> read = pem ? readBundle(store, **pem) : Result<std::vector<Bundled>>(pem.error());
  if (!read) {
    const std::lock_guard lock(mutex_);
    failed_.try_emplace(paths_.Bundle, Failure{.Label = bundleLabel(), .Cause = read.error()});
    return;
  }
  bundled_ = *std::move(read);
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
  const auto give = [&](X509* root) {
    // The store keeps it, and the caller takes a reference of its own, as from OpenSSL's lookups.
    if (X509_OBJECT_set1_X509(found, root) != 1) return 0;
    X509_free(root);
    return 1;
  };
  // The bundle's certificates of the subject, as if they had been in the store from the start: a directory is not read
  // for a subject that the bundle holds.
  roots->takeBundled(store, name);
  if (X509* const root = stored(store, name)) return give(root);
  for (const std::string& directory : roots->paths_.Directories) {
    // As in OpenSSL, a file that fails ends the directory's files of the hash: a later one is not trusted.
    int suffix = 0;
    while (roots->readHashed(store, fmt::format("{}/{:08x}.{}", directory, hash, suffix))) ++suffix;
    if (X509* const root = stored(store, name)) return give(root);
  }
  roots->readStore(store, hash);
  if (X509* const root = stored(store, name)) return give(root);
  return 0;
}

// Lists the store once, and reads its files of the hash in the order of their names, up to the first that fails, as
// OpenSSL's last lookup does in the order of the directory's entries.
void Roots::readStore(X509_STORE* store, unsigned long hash) {
  if (paths_.Store.empty()) return;
  std::vector<std::string> names;
  {
    const std::lock_guard lock(storeMutex_);
    if (!listed_) {
      listed_ = withinBound<std::vector<std::string>>([path = paths_.Store] { return listStore(path); });
    }
    if (!*listed_) return;
    names = **listed_;
  }
  for (const std::string& name : names) {
    if (name.empty()) {
      readHashed(store, paths_.Store);
      return;
    }
    if (isOfHash(name, hash) && !readHashed(store, fmt::format("{}/{}", paths_.Store, name))) return;
  }
}

// Adds the bundle's candidates for the name in the bundle's order, which is the order in which OpenSSL's store holds
// them. A certificate that OpenSSL cannot parse would have spoiled the whole bundle: it then serves no more.
void Roots::takeBundled(X509_STORE* store, const X509_NAME* name) {
  const std::optional<std::string> key = nameKey(name);
  if (key && !bundled_.empty()) {
    const std::lock_guard lock(bundleMutex_);
    for (size_t index = 0; index < bundled_.size() && !spoiled_; ++index) {
      Bundled& certificate = bundled_[index];
      if (certificate.Taken || certificate.Key != *key) continue;
      certificate.Taken = true;
      const auto* bytes = reinterpret_cast<const unsigned char*>(certificate.DER.data());
      const auto size = static_cast<long>(certificate.DER.size());
      const Owned<X509> parsed(
          certificate.Trusted ? d2i_X509_AUX(nullptr, &bytes, size) : d2i_X509(nullptr, &bytes, size), X509_free);
      if (parsed) X509_STORE_add_cert(store, parsed.get());
      ERR_clear_error();
      std::string().swap(certificate.DER);
      if (parsed) continue;
      spoiled_ = true;
      const std::lock_guard failing(mutex_);
      failed_.try_emplace(paths_.Bundle, Failure{.Label = bundleLabel(),
                                                 .Cause = Fail("its certificate number {} is malformed", index + 1)});
    }
  }
  noteFailed(paths_.Bundle);
}

std::string Roots::bundleLabel() const {
  return paths_.Named ? fmt::format("SSL_CERT_FILE {}", Quote(paths_.Bundle)) : Quote(paths_.Bundle);
}

// Reads the hashed file if there is one, and tells whether it gave its certificates.
bool Roots::readHashed(X509_STORE* store, const std::string& path) {
  {
    const std::lock_guard lock(mutex_);
    if (failed_.contains(path)) {
      const Failure& failure = failed_.at(path);
      unreadHere().emplace_back(failure.Label, failure.Cause);
      return false;
    }
  }
  const Result<std::optional<std::string>> pem = readWithinBound(path, Missing::kNone);
  if (pem && !*pem) return false;
  // A file of one hash may hold a certificate of another subject, whose lookup the store then skips: the bundle's of
  // that subject come first, as they would have been in the store from the start.
  const auto bundledFirst = [&](X509* certificate) { takeBundled(store, X509_get_subject_name(certificate)); };
  const Status added = pem ? addHashed(store, **pem, bundledFirst) : Status(pem.error());
  if (added) return true;
  const std::lock_guard lock(mutex_);
  const Failure& failure =
      failed_.try_emplace(path, Failure{.Label = Quote(path), .Cause = added.error()}).first->second;
  unreadHere().emplace_back(failure.Label, failure.Cause);
  return false;
}

// Notes the file as unread by this thread's check, if it could not be read.
void Roots::noteFailed(const std::string& path) {
  const std::lock_guard lock(mutex_);
  if (const auto failed = failed_.find(path); failed != failed_.end()) {
    unreadHere().emplace_back(failed->second.Label, failed->second.Cause);
  }
}

}  // namespace qx::tls
