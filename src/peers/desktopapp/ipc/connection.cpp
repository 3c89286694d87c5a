#include "peers/desktopapp/ipc/connection.h"

#include <unistd.h>

#include "base/log/log.h"
#include "base/os/env.h"
#include "base/os/path.h"
#include "base/os/socket.h"
#include "core/env/env.h"
#include "core/settings/settings.h"
#include "core/settings/version.h"
#include "peers/desktopapp/process_privilege.h"
#include "platform/rpc/frame.h"
#include "velmo/device/command.h"

namespace qx::ipc {
namespace {

constexpr uint32_t kRequestVersion = 1;
constexpr time::Duration kImmediateLimit = 5s;
constexpr time::Duration kUnattendedLimit = 60s;  // the app may have to ask the service
constexpr time::Duration kRetryDelay = 100ms;

constexpr Sentinel ErrNotRunning{"cannot connect to Torvane app, make sure it is running"};
constexpr Sentinel ErrTimedOut{
    "connecting to desktop app timed out, make sure it is installed, running and CLI integration is enabled"};
constexpr Sentinel ErrUnexpectedResponse{
    "received unexpected response from Torvane app. Please make sure Torvane CLI and the Torvane app are up-to-date."};

Error connectionReset() {
  return Fail(
      "connection reset, make sure Torvane CLI is installed correctly, then open the Torvane app, select Torvane > "
      "Settings > Developer and make sure the 'Integrate with Torvane CLI' setting is turned on. If you're still "
      "having trouble connecting, visit {}/cli/app-integration#troubleshooting for more help.",
      settings::kDocumentationURL);
}

Error failureOf(const proto::NmhAppResponseFailure& failure) {
  if (failure.Type() != "UnknownInvocation") return NmError(failure.Type());
  log::Warn("Received NmhAppResponseFailureTypeVariantUnknownInvocation");
  return ErrUnexpectedResponse;
}

std::optional<std::string> unlessEmpty(std::string_view text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

Result<os::File> openSocket(const task::Context& context) {
  const std::string path = SocketPath();
  processprivilege::Restore();
  Result<os::File> socket = os::DialUnix(path, context);
  processprivilege::Drop();

  // Sessions and master unlock keys come this way, so only the user's own app may answer.
  if (socket) return os::OwnPeer(*std::move(socket), "desktop app's socket");
  if (os::IsNotExist(socket.error()) || os::HasCode(socket.error(), ECONNREFUSED)) return ErrNotRunning;
  if (socket.error().Is(task::ErrDeadlineExceeded)) return ErrTimedOut;
  return socket;
}

// An app that announces its exit may be restarting.
Status waitForAppRunning(Connection& connection, const task::Context& context) {
  for (bool retried = false;; retried = true) {
    const auto accounts = connection.RequestAccounts(context);
    if (accounts) return {};

    const Error& error = accounts.error();
    if (error.Is(io::ErrEOF)) return connectionReset();
    if (error.Is(task::ErrDeadlineExceeded)) return retried ? Error(ErrNotRunning) : Error(ErrTimedOut);
    if (!error.Is(ErrNotRunning) || !context.Sleep(kRetryDelay)) return error;
  }
}

// Atomic, as a background request may renew its session while the process is ending.
std::atomic<std::shared_ptr<Connection>>& current() {
  static auto* connection = new std::atomic<std::shared_ptr<Connection>>;
  return *connection;
}

}  // namespace

bool NmError::Is(const Error& other) const {
  const NmError* failure = other.As<NmError>();
  return failure != nullptr && failure->Name == Name;
}

Connection::Connection(os::File socket)
    : useSessionDelegation_(env::OptionalBool("QX_SESSION_DELEGATION_ENABLED").value_or(true)),
      socket_(std::move(socket)) {
  if (useSessionDelegation_) log::Debug("Session delegation enabled");
}

Result<proto::NmRequestAccountsResponse> Connection::RequestAccounts(const task::Context& context) {
  constexpr std::string_view kType = "NmRequestAccounts";
  const proto::NmRequestAccountsRequest request{
      .Version = kRequestVersion, .UserRequested = true, .SupportsDelegation = useSessionDelegation_.load()};
  const proto::NmResponse reply = QX_TRY(exchange({kType, request}, kType, context.WithTimeout(kImmediateLimit)));
  if (!reply.NmRequestAccounts()->Authorizable) {
    return Fail("this version of the Torvane app does not yet support System Auth. Please update to use this feature");
  }
  return *reply.NmRequestAccounts();
}

Status Connection::DropAuthorization(std::string_view accountUUID, bool allShellSessions) {
  const proto::NmDropAuthorizationRequest request{kRequestVersion, unlessEmpty(accountUUID), allShellSessions};
  QX_TRY(exchange({"NmDropAuthorization", request}, "Nothing", task::Context().WithTimeout(kImmediateLimit)));
  return {};
}

Result<std::string> Connection::WaitForAuthorization(std::string_view accountUUID, time::Duration limit) {
  const proto::NmRequestAuthorizationRequest request{kRequestVersion, std::string(accountUUID),
                                                     useSessionDelegation_.load()};
  const proto::NmResponse reply = QX_TRY(
      exchange({"NmRequestAuthorization", request}, "NmAuthenticationResponse", task::Context().WithTimeout(limit)));
  return *reply.NmAuthenticationResponse();
}

Result<proto::NmDelegatedSession> Connection::RequestDelegatedSession(std::string_view accountUUID,
                                                                      const model::Device& device) {
  constexpr std::string_view kType = "NmRequestDelegatedSession";
  const proto::NmRequestDelegatedSessionRequest request{.AccountUUID = std::string(accountUUID),
                                                        .Device = {.UUID = device.UUID,
                                                                   .ClientName = device.ClientName,
                                                                   .ClientVersion = device.ClientVersion,
                                                                   .Model = device.Model,
                                                                   .Name = device.Name,
                                                                   .OSName = device.OSName,
                                                                   .OSVersion = device.OSVersion,
                                                                   .UserAgent = device.UserAgent}};
  const proto::NmResponse reply = QX_TRY(exchangeUnattended({kType, request}, kType));
  const proto::NmRequestDelegatedSessionResponse& outcome = *reply.NmRequestDelegatedSession();
  if (const auto* session = outcome.Success()) return *session;
  if (outcome.Type() == "Error") return Fail("cannot setup session. Please check the logs of the Torvane app.");
  return Fail("unexpected response: {}", outcome.Type());
}

Result<proto::NmDSecretProxyResponse> Connection::RequestDSecretProxy(std::string_view accountUUID,
                                                                      std::string_view sessionID) {
  constexpr std::string_view kType = "NmRequestDSecretProxy";
  const proto::NmDSecretProxyRequest request{std::string(accountUUID), std::string(sessionID)};
  const proto::NmResponse reply = QX_TRY(exchangeUnattended({kType, request}, kType));
  return *reply.NmRequestDSecretProxy();
}

// A reply of the expected variant has its payload, or it would not have been read.
Result<proto::NmResponse> Connection::exchange(proto::NmInvocation invocation, std::string_view expected,
                                               const task::Context& context) {
  const std::lock_guard lock(mutex_);
  socket_.SetContext(context);
  QX_TRY(send(std::move(invocation)));
  proto::NmResponse reply = QX_TRY(readResponse());
  if (reply.Type() != expected) return Fail("wrong response type {}", reply.Type());
  return reply;
}

// For requests that no person has to answer.
Result<proto::NmResponse> Connection::exchangeUnattended(proto::NmInvocation invocation, std::string_view expected) {
  auto reply = exchange(std::move(invocation), expected, task::Context().WithTimeout(kUnattendedLimit));
  if (reply || !reply.error().Is(task::ErrDeadlineExceeded)) return reply;
  return Fail("the Torvane app did not answer in {}", time::FormatDuration(kUnattendedLimit));
}

Status Connection::send(proto::NmInvocation invocation) {
  log::Debug("NM request: " + invocation.Type());
  const device::CommandInfo& command = device::Command();
  const proto::NmhRequest request{
      .CallbackID = ++callbackID_,
      .Invocation = std::move(invocation),
      .CLICommandMetadata = {{std::string(settings::kVersion), command.Path, unlessEmpty(command.AliasPath)}}};

  const Status written = rpc::WriteFrame(socket_, json::Encode(request));
  if (written) return {};
  return os::HasCode(written.error(), EPIPE) ? connectionReset() : WithContext(written.error(), "write");
}

Result<std::string> Connection::readFrame() {
  Result<std::string> frame = rpc::ReadFrame(socket_, kMaxFrameSize);
  if (frame) return frame;
  Ignore(socket_.Close());
  return WithContext(os::HasCode(frame.error(), ECONNRESET) ? connectionReset() : frame.error(), "read");
}

Result<proto::NmResponse> Connection::readResponse() {
  while (true) {
    const auto envelope = json::Decode<proto::NmhResponse>(QX_TRY(readFrame()));
    if (!envelope) {
      log::Warn("Cannot unmarshal into NmhResponse: " + envelope.error().Message());
      log::Warn("Skipping unrecognized response");
      continue;
    }
    log::Debug("NM response: " + envelope->Type());
    if (const auto* success = envelope->Success()) return success->Response;
    if (const auto* failure = envelope->Failure()) return failureOf(failure->Response);

    const proto::NmNotification* notification = envelope->Notification();
    if (notification == nullptr) {
      log::Warn("Skipping unrecognized NM response: " + envelope->Type());
    } else if (notification->Type() == "AppQuit") {
      return ErrNotRunning;
    }
  }
}

std::string SocketPath() {
  const std::string directory = os::Getenv("XDG_RUNTIME_DIR");
  return path::Join(directory.empty() ? fmt::format("/run/user/{}", getuid()) : directory,
                    "Torvane-BrowserSupport.sock");
}

Result<std::shared_ptr<Connection>> Dial(const task::Context& context) {
  if (auto open = current().load()) return open;
  auto connection = std::make_shared<Connection>(QX_TRY(openSocket(context)));
  current().store(connection);
  QX_TRY(waitForAppRunning(*connection, context));
  return connection;
}

void Close() { current().store(nullptr); }

}  // namespace qx::ipc
