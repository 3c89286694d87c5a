#include "platform/http/transport.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "base/result/cleanup.h"
#include "base/url/url.h"
#include "platform/http/curl.h"
#include "platform/http/origin.h"
#include "platform/http/transfer.h"

namespace qx::http {
namespace {

// The open connections that no request is using, by origin.
class Pool {
 public:
  Result<std::unique_ptr<Handle>> Take(const std::string& origin) {
    std::unique_lock lock(mutex_);
    std::vector<std::unique_ptr<Handle>>& idle = idle_[origin];
    if (idle.empty()) {
      lock.unlock();
      return Handle::New();
    }
    std::unique_ptr<Handle> handle = std::move(idle.back());
    idle.pop_back();
    return handle;
  }

  void Return(const std::string& origin, std::unique_ptr<Handle> handle) {
    const std::lock_guard lock(mutex_);
    idle_[origin].push_back(std::move(handle));
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<std::unique_ptr<Handle>>> idle_;
};

struct Shared {
  Pool Connections;
  std::mutex Mutex;
  std::shared_ptr<Transport> Default;
};

// Never destroyed: a polite goodbye to every server would only delay the exit, and requests may still be under way.
Shared& shared() {
  static auto& state = *new Shared;
  return state;
}

class NetworkTransport final : public Transport {
 public:
  explicit NetworkTransport(TransportOptions options) : options_(options) {}

  Result<Response> RoundTrip(const Request& request) override {
    const Result<url::URL> target = url::Parse(request.URL);
    if (!target) return target.error().Cause() != nullptr ? *target.error().Cause() : Fail("invalid URL");
    const std::string origin = OriginOf(*target);

    QX_TRY(enter(origin, request.Context));
    const Cleanup turn([&] { leave(origin); });
    std::unique_ptr<Handle> handle = QX_TRY(shared().Connections.Take(origin));
    Result<Response> response = Transfer(*handle, *target, request, options_);
    if (response) shared().Connections.Return(origin, std::move(handle));
    return response;
  }

 private:
  Status enter(const std::string& origin, const task::Context& context) {
    std::unique_lock lock(mutex_);
    size_t& active = active_[origin];
    while (options_.MaxConnectionsPerHost != 0 && active >= options_.MaxConnectionsPerHost) {
      QX_TRY(context.Check());
      freed_.wait_for(lock, 20ms);
    }
    ++active;
    return {};
  }

  void leave(const std::string& origin) {
    const std::lock_guard lock(mutex_);
    --active_[origin];
    freed_.notify_all();
  }

  const TransportOptions options_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::map<std::string, size_t> active_;
};

}  // namespace

bool IsTimeout(const Error& error) { return error.Is(ErrTimeout) || error.Is(task::ErrDeadlineExceeded); }

Error InDoubt(const Error& failure) { return Fail("{} (the request may have taken effect)", failure); }

std::shared_ptr<Transport> NewTransport(TransportOptions options) {
  return std::make_shared<NetworkTransport>(options);
}

std::shared_ptr<Transport> DefaultTransport() {
  const std::lock_guard lock(shared().Mutex);
  if (!shared().Default) shared().Default = NewTransport();
  return shared().Default;
}

void SetDefaultTransport(std::shared_ptr<Transport> transport) {
  const std::lock_guard lock(shared().Mutex);
  shared().Default = std::move(transport);
}

}  // namespace qx::http
