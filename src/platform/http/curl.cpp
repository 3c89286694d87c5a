/*
 * Runs HTTP transfers through a libcurl that is loaded at run time and called through a table of
 * function pointers. The table is made once per process, and each handle borrows it while owning
 * an easy handle and a multi handle. Aim sets the options for a target, Set and AddHeader add to
 * them, and Perform drives the transfer to its end while it watches the context and the time
 * without traffic. Reset must come before the next transfer. After a connect-only transfer, Send
 * and Receive use the raw connection.
 */
#include "platform/http/curl.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/shared_library.h"
#include "base/os/socket.h"
#include "base/result/cleanup.h"
#include "base/task/event.h"
#include "base/text/strings.h"
#include "platform/http/origin.h"
#include "platform/http/preload.h"
#include "platform/http/proxy.h"
#include "platform/http/transport.h"

namespace qx::http {
namespace {

constexpr long kConnectSeconds = 30;
constexpr long kKeepAliveSeconds = 30;
constexpr time::Duration kCancelCheckInterval = 20ms;

Result<Curl> load() {
  const auto shared = QX_TRY(os::SharedLibrary::Open("libcurl.so.4"), "loading libcurl");
  Curl curl;
#define QX_CURL_BIND(name) QX_TRY(shared.Bind("curl_" #name, curl.name), "loading libcurl");
  QX_CURL_FUNCTIONS(QX_CURL_BIND)
#undef QX_CURL_BIND
  if (const CURLcode code = curl.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return Fail("loading libcurl: {}", curl.easy_strerror(code));
  }
  return curl;
}

// A second thread that asks while the first is loading waits for it.
const Result<Curl>& library() {
  // Never destroyed, because handles keep a reference to the table inside. A failed load is kept
  // as well, so later calls get the same error without another try.
  static const auto& loaded = *new Result<Curl>(load());
  return loaded;
}

// The flag is set as the socket is made, which leaves no moment when a program started by another
// thread could inherit it.
curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// A multi handle opens a socket pair that the programs we run would inherit, and libcurl does not tell which it is.
void hideSocketPairs() {
  for (const std::string& name : os::ReadDir("/proc/self/fd").value_or({})) {
    os::File file(static_cast<int>(text::ParseInt(name).value_or(-1)), name);
    // F_GETFD gives 0 for an open descriptor that lacks the close-on-exec flag. Both ends of a
    // socket pair belong to this process, so the peer's process ID is our own, while connections
    // to other processes are left alone.
    if (file.Descriptor() > STDERR_FILENO && fcntl(file.Descriptor(), F_GETFD) == 0) {
      const Result<os::Peer> peer = os::PeerOf(file);
      if (peer && peer->ProcessID == getpid()) fcntl(file.Descriptor(), F_SETFD, FD_CLOEXEC);
    }
    file.Release();
  }
}

// The wait is short where the context can end, so that the caller's loop soon checks it again.
// Adding 1 rounds part of a millisecond up, so that the last moments do not spin with a timeout of
// 0: 5 ms left gives 6, no deadline gives 21, and a context that cannot end gives 1001.
int pollMilliseconds(const task::Context& context) {
  const time::Duration longest = context.CanEnd() ? kCancelCheckInterval : 1s;
  return static_cast<int>(std::min(context.Remaining().value_or(longest), longest) / 1ms) + 1;
}

}  // namespace

void Preload() {
  static std::once_flag once;
  std::call_once(once, [] { task::Spawn([] { Ignore(library()); }); });
}

Result<std::unique_ptr<Handle>> Handle::New() {
  const Result<Curl>& curl = library();
  if (!curl) return curl.error();
  std::unique_ptr<Handle> handle(new Handle(*curl));
  if (handle->easy_ == nullptr || handle->multi_ == nullptr) return Fail("libcurl could not make a handle");
  hideSocketPairs();
  return handle;
}

Handle::Handle(const Curl& curl) : curl_(curl), easy_(curl.easy_init()), multi_(curl.multi_init()) {}

// Reset takes the easy handle out of the multi handle before either is freed. Either may be null
// here, after a failed New.
Handle::~Handle() {
  if (easy_ != nullptr) Reset();
  curl_.easy_cleanup(easy_);
  curl_.multi_cleanup(multi_);
}

Status Handle::Aim(const url::URL& target) {
  if (target.Scheme != "http" && target.Scheme != "https") {
    return Fail("unsupported protocol scheme {}", Quote(target.Scheme));
  }
  if (target.Hostname().empty()) return Fail("no host in request URL");

  // libcurl keeps this pointer and writes to it later, so the buffer is a member. It copies the
  // text options, so temporaries will do for those.
  QX_TRY(Set(CURLOPT_ERRORBUFFER, problem_));
  QX_TRY(Set(CURLOPT_URL, (OriginOf(target) + target.RequestURI()).c_str()));
  QX_TRY(Set(CURLOPT_PATH_AS_IS, 1L));
  if (target.User) {
    QX_TRY(Set(CURLOPT_USERNAME, target.User->Username.c_str()));
    QX_TRY(Set(CURLOPT_PASSWORD, target.User->Password.value_or("").c_str()));
  }

  // Empty texts keep libcurl from reading the proxy variables by rules of its own.
  QX_TRY(Set(CURLOPT_PROXY, ProxyFor(target).c_str()));
  QX_TRY(Set(CURLOPT_NOPROXY, ""));
  QX_TRY(Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));

  QX_TRY(Set(CURLOPT_NOSIGNAL, 1L));
  QX_TRY(Set(CURLOPT_OPENSOCKETFUNCTION, openSocket));
  QX_TRY(Set(CURLOPT_CONNECTTIMEOUT, kConnectSeconds));
  QX_TRY(Set(CURLOPT_TCP_KEEPALIVE, 1L));
  QX_TRY(Set(CURLOPT_TCP_KEEPIDLE, kKeepAliveSeconds));
  QX_TRY(Set(CURLOPT_TCP_KEEPINTVL, kKeepAliveSeconds));
  // Without this, giving up waits for a name lookup that is under way. Older versions of libcurl lack it.
  Ignore(Set(CURLOPT_QUICK_EXIT, 1L));

  // This is the lowest version allowed, so a later one may still be agreed.
  QX_TRY(Set(CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2}));
  QX_TRY(Set(CURLOPT_PROXY_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2}));
  return trustRoots();
}

// A directory without a file turns the bundle off through a null CAINFO. With neither known,
// libcurl's own defaults stay as they are.
Status Handle::trustRoots() {
  const char* systemDirectory = curl_.version_info(CURLVERSION_NOW)->capath;
  const std::string file = os::Getenv("SSL_CERT_FILE");
  std::string directory = os::Getenv("SSL_CERT_DIR");
  if (directory.empty() && systemDirectory != nullptr) directory = systemDirectory;

  if (!directory.empty()) {
    QX_TRY(Set(CURLOPT_CAPATH, directory.c_str()));
    QX_TRY(Set(CURLOPT_PROXY_CAPATH, directory.c_str()));
  }
  // From a hashed directory only the one root that is needed is read. The system's bundle takes ten times as long.
  if (!directory.empty() || !file.empty()) {
    const char* bundle = file.empty() ? nullptr : file.c_str();
    QX_TRY(Set(CURLOPT_CAINFO, bundle));
    QX_TRY(Set(CURLOPT_PROXY_CAINFO, bundle));
  }
  return {};
}

Status Handle::AddHeader(const std::string& line) {
  // On failure the old list is left whole, so headers_ changes only after the test and Reset can
  // still free it.
  curl_slist* longer = curl_.slist_append(headers_, line.c_str());
  if (longer == nullptr) return check(CURLE_OUT_OF_MEMORY);
  headers_ = longer;
  return Set(CURLOPT_HTTPHEADER, headers_);
}

Status Handle::Perform(const task::Context& context, time::Duration silenceLimit) {
  // Clears the text of an earlier failure, which check would otherwise report for a new one.
  problem_[0] = '\0';
  // The easy handle stays in the multi handle after the transfer, since a connect-only connection
  // is still used then. Until Reset takes it out, another Perform fails here.
  QX_TRY(check(curl_.multi_add_handle(multi_, easy_)));
  int64_t moved = 0;
  time::Stopwatch silence;
  while (true) {
    QX_TRY(context.Check());
    int count = 0;
    QX_TRY(check(curl_.multi_perform(multi_, &count)));
    if (const CURLMsg* done = curl_.multi_info_read(multi_, &count)) return check(done->data.result);
    if (const int64_t total = bytesMoved(); total != moved) {
      moved = total;
      silence = {};
    } else if (silence.Elapsed() >= silenceLimit) {
      return Fail("the server was silent for {}: {}", time::FormatDuration(silenceLimit), ErrTimeout);
    }
    QX_TRY(check(curl_.multi_poll(multi_, nullptr, 0, pollMilliseconds(context), nullptr)));
  }
}

// Counts body bytes both ways and the reply's headers, but not TLS handshakes, so time spent
// connecting counts as silence.
int64_t Handle::bytesMoved() const {
  curl_off_t sent = 0;
  curl_off_t received = 0;
  long head = 0;
  curl_.easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &sent);
  curl_.easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &received);
  curl_.easy_getinfo(easy_, CURLINFO_HEADER_SIZE, &head);
  return sent + received + head;
}

// The list is freed last, because libcurl does not copy it and the easy handle points to it until
// easy_reset. Live connections survive the reset.
void Handle::Reset() {
  curl_.multi_remove_handle(multi_, easy_);
  curl_.easy_reset(easy_);
  curl_.slist_free_all(std::exchange(headers_, nullptr));
}

// A count of 0 without an error means that the server has closed the connection.
Result<size_t> Handle::Receive(char* buffer, size_t size, const task::Context& context) {
  size_t count = 0;
  CURLcode code;
  while ((code = curl_.easy_recv(easy_, buffer, size, &count)) == CURLE_AGAIN) QX_TRY(awaitSocket(POLLIN, context));
  QX_TRY(check(code));
  return count;
}

// May send only the first part of the bytes, so the caller goes on from the count returned.
Result<size_t> Handle::Send(std::string_view bytes, const task::Context& context) {
  size_t count = 0;
  CURLcode code;
  while ((code = curl_.easy_send(easy_, bytes.data(), bytes.size(), &count)) == CURLE_AGAIN) {
    QX_TRY(awaitSocket(POLLOUT, context));
  }
  QX_TRY(check(code));
  return count;
}

Status Handle::awaitSocket(short events, const task::Context& context) {
  curl_socket_t descriptor = CURL_SOCKET_BAD;
  QX_TRY(check(curl_.easy_getinfo(easy_, CURLINFO_ACTIVESOCKET, &descriptor)));
  if (descriptor == CURL_SOCKET_BAD) return Fail("the connection is closed");
  os::File borrowed(descriptor, "connection");
  // The socket is libcurl's, so the File must give it up on each way out, failure included, rather
  // than close it.
  const Cleanup giveBack([&] { borrowed.Release(); });
  borrowed.SetContext(context);
  return borrowed.Await(events);
}

Status Handle::check(CURLcode code) const {
  if (code == CURLE_OK) return {};
  const char* problem = problem_[0] != '\0' ? problem_ : curl_.easy_strerror(code);
  if (code == CURLE_OPERATION_TIMEDOUT) return Fail("{}: {}", problem, ErrTimeout);

  // libcurl's own text does not say why a connection failed.
  long systemCode = 0;
  curl_.easy_getinfo(easy_, CURLINFO_OS_ERRNO, &systemCode);
  if (code == CURLE_COULDNT_CONNECT && systemCode != 0) {
    // Keeps the text before " after ", such as "Failed to connect to host port 443", and puts the
    // system's error in place of the timing and the vague reason that follow.
    return Fail("{}: {}", text::Cut(problem, " after ").Before,
                Error(os::SystemError("connect", "", static_cast<int>(systemCode))));
  }
  // Its text for a malformed proxy quotes the address, which may hold a password.
  if (text::Contains(problem, '@')) problem = curl_.easy_strerror(code);
  return Error(std::string(problem));
}

Status Handle::check(CURLMcode code) const {
  if (code == CURLM_OK) return {};
  return Error(std::string(curl_.multi_strerror(code)));
}

}  // namespace qx::http
