/*
 * Carries one request to an http or https server and brings back its reply, over a kept connection
 * where one is fit for use. RoundTrip turns exceptions into errors; roundTrip checks the request,
 * waits for a turn at the host, takes or opens a connection, runs Transfer and decides whether to
 * retry. Turns are counted in each transport, while the pool and the default transport belong to
 * the whole process, each under a mutex of its own.
 */
#include "platform/http/transport.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "base/result/cleanup.h"
#include "base/url/url.h"
#include "platform/http/connection.h"
#include "platform/http/origin.h"
#include "platform/http/preload.h"
#include "platform/http/proxy.h"
#include "platform/http/transfer.h"
#include "platform/tls/connection.h"

namespace qx::http {
namespace {

// A server forgets an idle connection after a while; one that old is not worth the risk of a failed first request.
constexpr time::Duration kMaxIdle = 60s;

// The open connections that no request is using, by origin and proxy.
class Pool {
 public:
  // Connections are pushed in order of return, so the newest is at the back and is tried first.
  // One that fails a test is closed as it leaves the loop body. With idle times of 90 s and 20 s,
  // the first call yields the second connection; the next drops the other and returns null, and
  // the caller opens a new one.
  std::unique_ptr<Connection> Take(const std::string& key) {
    const std::lock_guard lock(mutex_);
    std::vector<Idle>& idle = idle_[key];
    while (!idle.empty()) {
      Idle last = std::move(idle.back());
      idle.pop_back();
      if (last.Since.Elapsed() < kMaxIdle && last.Link->Wire().Idle()) return std::move(last.Link);
    }
    return nullptr;
  }

  void Return(const std::string& key, std::unique_ptr<Connection> connection) {
    const std::lock_guard lock(mutex_);
    idle_[key].push_back({std::move(connection)});
  }

 private:
  struct Idle {
    std::unique_ptr<http::Connection> Link;
    time::Stopwatch Since;
  };

  std::mutex mutex_;
  std::map<std::string, std::vector<Idle>> idle_;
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

Status checkTarget(const url::URL& target) {
  if (target.Scheme != "http" && target.Scheme != "https") {
    return Fail("unsupported protocol scheme {}", Quote(target.Scheme));
  }
  if (target.Hostname().empty()) return Fail("no host in request URL");
  return {};
}

class NetworkTransport final : public Transport {
 public:
  explicit NetworkTransport(TransportOptions options) : options_(options) {}

  // No exception of a library gets past the transport: a reply that makes one is a failed request.
  Result<Response> RoundTrip(const Request& request) override {
    try {
      return roundTrip(request);
    } catch (const std::exception& failure) {
      return Fail("the request failed: {}", failure.what());
    } catch (...) {
      return Fail("the request failed");
    }
  }

 private:
  Result<Response> roundTrip(const Request& request) {
    const Result<url::URL> target = url::Parse(request.URL);
    if (!target) return target.error().Cause() != nullptr ? *target.error().Cause() : Fail("invalid URL");
    QX_TRY(checkTarget(*target));
    QX_TRY(CheckRequest(request));
    const std::string origin = OriginOf(*target);
    // The proxy is part of the key, so a connection made through one proxy does not serve a
    // request meant for another. Turns are counted by origin alone.
    const std::string key = origin + " " + ProxyFor(*target);
    // Spent starts from what earlier calls used up, is read back after each Transfer, and goes
    // into both the retry and the reply. Resetting it here would give each redirect or retry a
    // fresh budget.
    Patience patience = {.Silence = options_.SilenceLimit,
                         .Grace = options_.PaceGrace,
                         .Window = options_.PaceWindow,
                         .BytesPerWindow = options_.MinBytesPerWindow,
                         .Budget = CarriesAFile(request) ? options_.FileCallBudget : 0s,
                         .Spent = request.BudgetSpent};
    // A request that may change something is never sent twice.
    const bool repeatable = (request.Method == "GET" || request.Method == "HEAD") && request.BodySource == nullptr;

    QX_TRY(enter(origin, request.Context));
    // Made only after enter has succeeded, so a failed wait gives back no turn. From here on every
    // way out, exceptions included, returns it; a retry keeps the same turn.
    const Cleanup turn([&] { leave(origin); });
    for (bool retried = false;; retried = true) {
      std::unique_ptr<Connection> connection = shared().Connections.Take(key);
      const bool reused = connection != nullptr;
      if (reused) {
        connection->Wire().SetContext(request.Context);
        connection->Wire().SetPatience(patience);
      } else {
        connection = QX_TRY(Connection::Open(*target, false, request.Context, patience));
      }
      Exchange exchange = Transfer(*connection, *target, request, options_);
      patience.Spent = connection->Wire().Spent();
      if (exchange.Reply) {
        exchange.Reply->BudgetSpent = patience.Spent;
        if (exchange.Reusable) {
          // The pooled connection must not stay tied to the context of a finished request. The
          // next user sets its own context and patience.
          connection->Wire().SetContext({});
          shared().Connections.Return(key, std::move(connection));
        }
        return std::move(exchange.Reply);
      }
      // A server may close a kept connection just as a request leaves on it.
      if (reused && repeatable && !retried && !exchange.Answered && !request.Context.Done()) continue;
      // A POST that may have reached the server gets the doubtful wording; a GET, or a POST of
      // which nothing was sent, keeps the plain error.
      return repeatable || !exchange.Sent ? exchange.Reply.error() : InDoubt(exchange.Reply.error());
    }
  }

  Status enter(const std::string& origin, const task::Context& context) {
    std::unique_lock lock(mutex_);
    // The reference outlives the waits below, which release the lock: a map's insertions leave its
    // other elements in place, and no entry is erased.
    size_t& active = active_[origin];
    while (options_.MaxConnectionsPerHost != 0 && active >= options_.MaxConnectionsPerHost) {
      QX_TRY(context.Check());
      // The wait is cut into slices because a context that ends does not signal freed_; the loop
      // checks it at least about every 20 ms.
      freed_.wait_for(lock, 20ms);
    }
    ++active;
    return {};
  }

  void leave(const std::string& origin) {
    const std::lock_guard lock(mutex_);
    --active_[origin];
    // Waiters for all hosts share one condition, so waking a single one might pick a thread whose
    // host is still full.
    freed_.notify_all();
  }

  const TransportOptions options_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::map<std::string, size_t> active_;
};

}  // namespace

task::Event Preload() { return tls::PrepareClient(); }

bool IsTimeout(const Error& error) { return error.Is(ErrTimeout) || error.Is(task::ErrDeadlineExceeded); }

Error InDoubt(const Error& failure) { return Fail("{} (the request may have taken effect)", failure); }

std::shared_ptr<Transport> NewTransport(TransportOptions options) {
  return std::make_shared<NetworkTransport>(options);
}

std::shared_ptr<Transport> DefaultTransport() {
  const std::lock_guard lock(shared().Mutex);
  // Made on first use, and again after SetDefaultTransport has stored null. Callers that hold the
  // earlier transport keep it alive through their own pointer.
  if (!shared().Default) shared().Default = NewTransport();
  return shared().Default;
}

void SetDefaultTransport(std::shared_ptr<Transport> transport) {
  const std::lock_guard lock(shared().Mutex);
  shared().Default = std::move(transport);
}

}  // namespace qx::http
