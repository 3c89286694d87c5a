#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/record.h"
#include "base/task/context.h"
#include "base/time/time.h"
#include "base/url/url.h"
#include "platform/http/client.h"
#include "velmo/request/auth_source.h"
#include "velmo/request/consistency.h"
#include "velmo/request/method.h"
#include "velmo/request/object.h"

namespace qx::request {

// The service refused a change that carried a trust-log entry. The trust log needs the reply as it came.
struct HTTPSendError : ErrorDetail {
  explicit HTTPSendError(http::Response reply) : Reply(std::move(reply)) {}
  std::string Message() const override;

  http::Response Reply;
};

// A sealed call that wanted a payload was answered with JSON that holds none. The request command takes it for an empty
// answer.
inline constexpr Sentinel kNoSealedData{"the reply holds no sealed data"};

// Where a reply is decoded to: the address of any JSON record, or nothing to drop the reply. Each reply starts from a
// fresh record. After a failure the record holds what had been read by then. The record has to pass the gate (Admit)
// as what was asked for, unless the call said that its reply carries nothing to check; a record of a kind that
// cannot be checked fails.
class Out {
 public:
  Out() = default;
  template <class T>
  Out(T* target)
      : target_(target), decode_([](std::string_view text, void* record, const Asked& asked) -> Status {
          T& decoded = *static_cast<T*>(record) = T();
          QX_TRY(json::DecodeInto(text, decoded));
          if (asked.Unchecked) return {};
          if constexpr (requires { Admit(decoded, asked); }) {
            return Admit(decoded, asked);
          } else {
            return Fail("a reply of this kind cannot be checked to be what was asked for");
          }
        }) {}

  // Whether the caller takes a reply at all.
  bool Wanted() const { return target_ != nullptr; }

  Status Decode(std::string_view text, const Asked& asked) const {
    return target_ != nullptr ? decode_(text, target_, asked) : Status();
  }

 private:
  void* target_ = nullptr;
  Status (*decode_)(std::string_view, void*, const Asked&) = nullptr;
};

// An upload's body that is read as it is sent: exactly Size bytes.
struct StreamedBody {
  io::Reader* Source = nullptr;
  uint64_t Size = 0;
};

// Where a file's bytes come from and go to, when they are not held whole.
struct FileStreams {
  StreamedBody Body;
  io::Writer* Sink = nullptr;
};

// One call to the account service, for one thread and one Do. Unless a method says otherwise, only status 200 is a
// success, and any other reply becomes a core error. To "renew" is to ask the auth source for a new session after code
// 401 or 451 and to send once more; that happens at most once.
class Request {
 public:
  // JSON text, or the bytes of an upload.
  using Body = std::optional<std::string>;

  // Binds the source's session, stamps the time into the query and computes the MAC. What the call asks for is what
  // every reply has to be.
  static Result<Request> Init(std::shared_ptr<AuthSource> auth, HttpMethod method, std::string_view url, Asked asks,
                              Body body = {}, http::Client client = {});

  // For the calls before there is a session key. Such a request can only be sent with DoUnencrypted.
  static Request InitWithoutMAC(HttpMethod method, url::URL url, Asked asks, std::string_view sessionID,
                                Body body = {});

  // Body and reply are sealed under the session key. Renews.
  Status DoEncrypted(Out out = {}, const http::Headers& headers = {});
  // The same without renewal.
  Status DoEncryptedWithHeaders(Out out, const http::Headers& headers);
  // DoEncrypted, sent again while the service reports a deadlock: at most six times, within about five seconds.
  Status DoEncryptedWithRetry(Out out = {});

  // DoEncrypted for a read that the replica may answer. While the replica is behind it asks again, at most seven times
  // in all; after that, or after 30 seconds, the stale reply counts as a success.
  template <class Reply>
  Status DoEncryptedWithEventualConsistencyRetry(Reply* reply, const Freshness& freshness) {
    const uint32_t* contentVersion = nullptr;
    if constexpr (requires { reply->ContentVersion; }) contentVersion = &reply->ContentVersion;
    return readConsistently(reply, contentVersion, freshness);
  }

  // Sealed, but a reply of any status is a success. The body of a 2xx reply is opened, any other is left as it came.
  Result<http::Response> DoEncryptedHTTP(const http::Headers& headers = {});
  // DoEncryptedHTTP, with an HTTPSendError for a status outside 2xx.
  Status DoEncryptedTrustLog(Out out = {});

  // Body and reply are plain JSON. No renewal.
  Status DoUnencrypted(Out out = {}, const http::Headers& headers = {});

  // The bytes travel as they are, and only the reply to a file upload is sealed. These renew.
  Status DoFileUpload(Out out);
  Result<std::string> DoImageUpload();
  Result<std::string> DoFileDownload();

  // The same for files too large to hold. An upload asks for its body anew for each attempt. A download writes a 2xx
  // reply's body to the sink as it arrives.
  Status DoFileUpload(Out out, const std::function<Result<StreamedBody>()>& body);
  Status DoFileDownload(io::Writer& sink);

  // A new time stamp, request ID and MAC, for another send.
  void Reset();

  // The method and the path, with the query values that may be private redacted. Fit for a log.
  std::string Describe() const;

  task::Context Context;
  time::Clock* Clock = &time::SystemClock();
  // The most bytes that a successful reply's body may hold, as a download's known size; 0 is the transport's default.
  uint64_t MaxReplySize = 0;
  Asked Asks;  // what the route asks for, which every reply has to be

 private:
  Request(HttpMethod method, url::URL url, Asked asks, Body body);

  std::string describeTarget() const;
  Result<http::Headers> assembleHeaders(const http::Headers& extra) const;
  // With `file`, the call carries a file's bytes, and so has no deadline of its own (http::kCallDeadline).
  Result<http::Response> send(std::string body, const http::Headers& extra,
                              const std::optional<FileStreams>& file = std::nullopt) const;
  Result<http::Response> sendSealed(const http::Headers& extra) const;
  Result<http::Response> sendBytes(const StreamedBody& streamed = {}) const;
  Status checkSealedReply(const http::Response& reply) const;
  // The payload of a sealed reply; none for a JSON object without "data".
  Result<std::optional<std::string>> open(std::string_view body) const;
  Status readSealedReply(http::Response reply, Out out) const;
  Status explainRedirect(Status status) const;
  Result<bool> prepareRetry(const Error& failure);
  Status withRenewal(const std::function<Status()>& attempt);
  Result<std::string> transferWithRenewal(const std::function<Result<http::Response>()>& exchange);
  Status readConsistently(Out out, const uint32_t* contentVersion, const Freshness& freshness);

  HttpMethod method_;
  url::URL url_;
  Body body_;
  std::string sessionID_;
  std::string mac_;
  std::shared_ptr<AuthSource> auth_;
  std::shared_ptr<model::Session> session_;
  http::Client client_;
  bool renewed_ = false;
  mutable std::string redirectedTo_;  // the server that answered the last send, when it is another one
};

}  // namespace qx::request
