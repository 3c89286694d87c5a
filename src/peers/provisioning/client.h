#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"
#include "base/task/context.h"
#include "base/time/time.h"
#include "platform/http/client.h"

// The hosted provisioning service, which syncs an account's users from Google Workspace.
namespace qx::provisioning {

// The service answered 429 or 503.
struct ServiceBusyError : ErrorDetail {
  explicit ServiceBusyError(time::Duration retryAfter) : RetryAfter(retryAfter) {}
  std::string Message() const override;

  time::Duration RetryAfter;  // zero without a usable hint
};

// Any other status outside 2xx.
struct APIError : ErrorDetail {
  APIError(int statusCode, std::string body) : StatusCode(statusCode), Body(std::move(body)) {}
  std::string Message() const override;

  int StatusCode;
  std::string Body;  // at most its first 32 KiB; not part of the message
};

struct ClientOptions {
  http::Client HTTP;
  std::string UserAgent;
};

class Client {
 public:
  explicit Client(std::string_view baseURL, ClientOptions options = {});

  // Asks for a sync of the integration that the API secret belongs to. Only the context bounds the wait, and nothing
  // is retried.
  Status TriggerGoogleReconciliation(const task::Context& context, std::string_view secret) const;

 private:
  std::string baseURL_;
  ClientOptions options_;
};

// The address of the provisioning service in the environment of that sign-in address.
Result<std::string> ServiceURLForServer(std::string_view server);

}  // namespace qx::provisioning
