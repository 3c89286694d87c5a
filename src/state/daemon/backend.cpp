/*
 * Turns each operation of Backend into one call to the daemon over its socket. NewRPCBackend
 * connects and doubles the descriptor, and call gives every request its own deadline.
 */
#include "state/daemon/backend.h"

#include "platform/rpc/frame.h"
#include "platform/rpc/rpc.h"
#include "state/daemon/memory_cache.h"
#include "state/daemon/socket.h"

namespace qx::daemon {
namespace {

// Ample for the largest listing. Any longer, and the service would have been quicker.
constexpr time::Duration kPatience = 1s;

// The callbacks hold this, so an object must stay where it was built.
class RPCBackend final : public Backend {
 public:
  // Two descriptors of one socket, so that a read and a write can each have their own deadline.
  RPCBackend(os::File in, os::File out)
      : in_(std::move(in)),
        out_(std::move(out)),
        client_({.In = in_,
                 .Out = out_,
                 .BoundReads = [this](const task::Context& context) { in_.SetContext(context); },
                 .BoundWrites = [this](const task::Context& context) { out_.SetContext(context); }}) {}

  Result<std::string> Get(std::string_view key) override { return call(kGetMethod, key); }

  Status Set(std::string_view key, std::string_view data) override {
    // The key is packed as a field of its own, so that the data can follow as the rest, whatever
    // bytes it holds.
    QX_TRY(call(kSetMethod, rpc::Packer().Field(key).Rest(data).Take()));
    return {};
  }

  // Any reply other than kYes counts as false.
  Result<bool> Remove(std::string_view key) override { return QX_TRY(call(kRemoveMethod, key)) == kYes; }

  Result<bool> KeepAll(const std::vector<std::string>& prefixes) override {
    rpc::Packer list;
    // Without prefixes the list is empty, and no key is kept.
    for (const std::string& prefix : prefixes) list.Field(prefix);
    return QX_TRY(call(kKeepAllMethod, list.Take())) == kYes;
  }

  Result<std::string> Known() override { return call(kKnownMethod, ""); }

  Status Raise(std::string_view packed) override {
    QX_TRY(call(kRaiseMethod, packed));
    return {};
  }

 private:
  Result<std::string> call(std::string_view method, std::string_view argument) {
    return client_.Call(method, argument, task::Context().WithTimeout(kPatience));
  }

  os::File in_;
  os::File out_;
  // Declared last, so that it is destroyed before the files it uses.
  rpc::Client client_;
};

}  // namespace

Result<std::unique_ptr<Backend>> NewRPCBackend() {
  os::File in = QX_TRY(Dial(task::Context().WithTimeout(kPatience)));
  // The copy needs its own close-on-exec flag, as a plain dup would leave it open in child
  // processes.
  const int copy = fcntl(in.Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return os::SystemError("dup", in.Name());
  os::File out(copy, in.Name());
  return std::make_unique<RPCBackend>(std::move(in), std::move(out));
}

}  // namespace qx::daemon
