#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/os/file.h"
#include "base/task/context.h"
#include "peers/desktopapp/ipc/request.h"
#include "peers/desktopapp/ipc/response.h"
#include "records/model/device.h"

namespace qx::ipc {

// The app's replies are short lists of accounts.
inline constexpr size_t kMaxFrameSize = 16 << 20;

// A failure that the app reported, such as "BannedInvocation".
struct NmError : ErrorDetail {
  explicit NmError(std::string name) : Name(std::move(name)) {}
  std::string Message() const override { return "native messaging: " + Name; }

  // Whether the chain holds a failure of the same name.
  bool Is(const Error& other) const;

  std::string Name;
};

// Our end of the desktop app's socket. Safe from any thread; requests take turns, as a reply is known only by coming
// next. For the same reason a failed read or an expired wait closes the socket, and every later request fails.
class Connection {
 public:
  explicit Connection(os::File socket);

  // These two wait five seconds at most.
  Result<proto::NmRequestAccountsResponse> RequestAccounts(const task::Context& context = {});
  Status DropAuthorization(std::string_view accountUUID, bool allShellSessions);

  // The app asks the user, and answers with one word, such as "ok" or "dismissed".
  Result<std::string> WaitForAuthorization(std::string_view accountUUID, time::Duration limit);

  // These two wait a minute at most.
  Result<proto::NmDelegatedSession> RequestDelegatedSession(std::string_view accountUUID, const model::Device& device);
  Result<proto::NmDSecretProxyResponse> RequestDSecretProxy(std::string_view accountUUID, std::string_view sessionID);

  // From now on, tells the app that we accept no delegated session.
  void RefuseDelegation() { useSessionDelegation_ = false; }

 private:
  Result<proto::NmResponse> exchange(proto::NmInvocation invocation, std::string_view expected,
                                     const task::Context& context);
  Result<proto::NmResponse> exchangeUnattended(proto::NmInvocation invocation, std::string_view expected);
  Status send(proto::NmInvocation invocation);
  Result<std::string> readFrame();
  Result<proto::NmResponse> readResponse();

  std::atomic<bool> useSessionDelegation_;
  std::mutex mutex_;
  os::File socket_;
  uint64_t callbackID_ = 0;
};

std::string SocketPath();

// The one connection of the process. Opening it includes a check that the app answers; that is not repeated, even
// when it failed.
Result<std::shared_ptr<Connection>> Dial(const task::Context& context);

// Forgets that connection, which closes once no request is using it.
void Close();

}  // namespace qx::ipc
