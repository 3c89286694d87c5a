#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/os/file.h"
#include "base/os/process.h"
#include "platform/rpc/rpc.h"
#include "platform/tls/connection.h"

// The processes of local plugins.
namespace qx::localplugin {

// For the handshake, and for each call that has no work to do.
inline constexpr time::Duration kStartTimeout = 5s;

// The plugin speaks another version of the protocol.
struct ProtocolMismatch : ErrorDetail {
  explicit ProtocolMismatch(uint32_t version) : Version(version) {}
  std::string Message() const override;

  uint32_t Version;
};

// A running plugin, in a session of its own. It ends, with all that it started, when its last owner lets go, at
// StopAll or when we are killed, whichever is first. Safe from any thread.
class PluginProcess {
 public:
  // Starts the program and completes the handshake.
  static Result<std::shared_ptr<PluginProcess>> Start(const std::string& path);

  PluginProcess(os::Process process, os::File socket, os::Pipe lifeline);
  ~PluginProcess() { Stop(); }

  // After a time-out or a broken connection, every later call fails too.
  Result<std::string> Call(std::string_view method, std::string_view argument, time::Duration timeout);
  void Stop();

 private:
  Status handshake(os::File& output, const tls::Certificate& certificate);

  os::Process process_;
  os::File socket_;
  os::Pipe lifeline_;  // never used, only held open
  std::once_flag stopped_;
  std::mutex callMutex_;
  std::unique_ptr<tls::Connection> connection_;
  std::optional<rpc::Client> client_;
};

}  // namespace qx::localplugin
