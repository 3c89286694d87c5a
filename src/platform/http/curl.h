#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "base/result/result.h"
#include "base/task/context.h"
#include "base/url/url.h"

// Private to this package. libcurl maps some thirty libraries, which takes longer than most commands that do without
// the network, so it is loaded on first use rather than linked.
namespace qx::http {

// clang-format off
#define QX_CURL_FUNCTIONS(X) \
  X(global_init) X(version_info) X(easy_init) X(easy_cleanup) X(easy_reset) X(easy_setopt) X(easy_getinfo) \
  X(easy_strerror) X(easy_send) X(easy_recv) X(multi_init) X(multi_cleanup) X(multi_add_handle) \
  X(multi_remove_handle) X(multi_perform) X(multi_poll) X(multi_info_read) X(multi_strerror) X(slist_append) \
  X(slist_free_all)
// clang-format on

struct Curl {
#define QX_CURL_MEMBER(name) decltype(&curl_##name) name;
  QX_CURL_FUNCTIONS(QX_CURL_MEMBER)
#undef QX_CURL_MEMBER
};

// A libcurl handle and the connection that it keeps open between transfers. For one thread at a time, because libcurl
// cannot share connections between threads.
class Handle {
 public:
  static Result<std::unique_ptr<Handle>> New();
  Handle(const Handle&) = delete;
  ~Handle();

  // Sets where the next transfer goes, with the rules for TLS and proxies.
  Status Aim(const url::URL& target);

  Status Set(CURLoption option, auto value) { return check(curl_.easy_setopt(easy_, option, value)); }
  Status AddHeader(const std::string& line);

  // Fails with ErrTimeout once no byte has moved, either way, for that long.
  Status Perform(const task::Context& context, time::Duration silenceLimit);

  // Ends the transfer and forgets its options.
  void Reset();

  // After a transfer with CURLOPT_CONNECT_ONLY.
  Result<size_t> Receive(char* buffer, size_t size, const task::Context& context);
  Result<size_t> Send(std::string_view bytes, const task::Context& context);

 private:
  explicit Handle(const Curl& curl);
  Status trustRoots();
  int64_t bytesMoved() const;
  Status check(CURLcode code) const;
  Status check(CURLMcode code) const;
  Status awaitSocket(short events, const task::Context& context);

  const Curl& curl_;
  CURL* easy_;
  CURLM* multi_;
  curl_slist* headers_ = nullptr;
  char problem_[CURL_ERROR_SIZE] = {};
};

}  // namespace qx::http
