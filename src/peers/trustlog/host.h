#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/record.h"
#include "peers/trustlog/error.h"
#include "platform/http/message.h"
#include "platform/wasm/plugin.h"
#include "security/jwk/jwk.h"

// The host of the trust-log module, which holds all of the log's logic. Its callbacks run inside an export call, on the
// caller's thread.
namespace qx::trustlog {

// A reply of any status is a success. An empty body is none.
using HTTPTransport = std::function<Result<http::Response>(std::string_view method, std::string_view endpoint,
                                                           std::string body, const http::Headers& headers)>;

struct Storage {
  std::function<Result<std::optional<std::string>>(std::string_view id)> GetBookmark;
  std::function<Status(std::string_view id, std::string_view bookmark)> WriteBookmark;
};

// What the module can ask for. Any of it may be absent.
struct Services {
  HTTPTransport Transport;
  trustlog::Storage Storage;
  std::function<Status(const jwk::ECDSAKey& key)> OnNewSigningKey;
  std::function<bool(std::string_view name)> IsFeatureEnabled;
};

// What the module hands over for the request that makes a change. Only that for a service account has a bookmark.
struct Payload {
  std::string TrustLogEntry;
  std::string Bookmark;

  static void Describe(auto& self, auto& field) {
    field("trust_log_entry", self.TrustLogEntry);
    field("bookmark", self.Bookmark);
  }
};

// Makes the request, and gives its result as JSON.
using SendCallback = std::function<Result<std::string>(const Payload&)>;

// A callback's failure that reaches the module as "connect_error".
struct RPCStatusError : ErrorDetail {
  std::string Message() const override { return Status.Message; }

  ConnectError Status{.Code = 2};
};

qx::Error NewError(std::string_view code, std::string context, std::optional<qx::Error> cause = std::nullopt);

// Gives a "transport" or "internal" Error that has no cause yet that one, in place.
qx::Error AttachCause(qx::Error error, const std::optional<qx::Error>& cause);

// One instance of a module, for one thread at a time. Every failure of a call is an Error.
class Plugin {
 public:
  static Result<std::unique_ptr<Plugin>> New(std::string_view module, Services services);

  // The output of an export that reported no error.
  Result<std::string> CallRaw(std::string_view name, std::string input);

  // The same, decoded and checked by the record's Validate.
  template <class Answer>
  Result<Answer> Call(std::string_view name, std::string input) {
    Result<Answer> answer = json::Decode<Answer>(QX_TRY(CallRaw(name, std::move(input))));
    if (!answer) return unparsable(name);
    if (const Status valid = answer->Validate(); !valid) {
      return NewError(kCodeVersionIncompatible, fmt::format("invalid {} payload", name), valid.error());
    }
    return answer;
  }

  // Each is set only for the length of its operation.
  SendCallback OnSend;
  SendCallback OnSendServiceAccount;

 private:
  using Handler = Result<std::string> (Plugin::*)(wasm::Inputs);

  explicit Plugin(Services services) : services_(std::move(services)) {}

  static qx::Error unparsable(std::string_view name);
  wasm::HostFunction hostFunction(std::string_view name, Handler handle, bool provided = true);
  std::string answer(wasm::Plugin& instance, wasm::Arguments blocks, std::string_view name, Handler handle);

  Result<std::string> httpCall(wasm::Inputs inputs);
  Result<std::string> getBookmark(wasm::Inputs inputs);
  Result<std::string> writeBookmark(wasm::Inputs inputs);
  Result<std::string> send(wasm::Inputs inputs);
  Result<std::string> sendServiceAccount(wasm::Inputs inputs);
  Result<std::string> onNewSigningKey(wasm::Inputs inputs);
  Result<std::string> isFeatureEnabled(wasm::Inputs inputs);

  const Services services_;
  std::unique_ptr<wasm::Plugin> instance_;
  std::optional<qx::Error> hostErr_;  // the latest of the call in progress
};

}  // namespace qx::trustlog
