#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "records/model/notifier.h"
#include "sandbox/http/server.h"
#include "sandbox/service/route.h"
#include "sandbox/service/state.h"

namespace qx::sandbox {

inline constexpr std::string_view kServiceHost = "my.torvane.localhost";

// The account service for one account, at first without users. It checks every MAC, seals every reply, and refuses
// routes that it does not know.
class Service {
 public:
  explicit Service(const Certificate& certificate);
  ~Service();

  // The sign-in address.
  std::string URL() const { return server_.URL(kServiceHost); }

  // For its faults and its record of requests.
  Server& HTTP() { return server_; }

  // The same service without TLS, on a port of its own that opens on first use. Its requests are not in HTTP().
  std::string PlainURL();

  // The stored data. No request is served while this lives:  service.Lock()->Sessions.clear();
  class Locked {
   public:
    Locked(std::mutex& mutex, State& state) : lock_(mutex), state_(state) {}
    State* operator->() const { return &state_; }
    State& operator*() const { return state_; }

   private:
    std::unique_lock<std::mutex> lock_;
    State& state_;
  };
  // What the caller does with the state is not known, so the kept overview goes.
  Locked Lock() {
    Locked locked(mutex_, state_);
    ++locked->Changes;
    return locked;
  }

  // The patterns of every route that it serves, as Request::Match takes them, the notifier's first; and the one that
  // serves the request, or nothing.
  std::vector<std::string> RoutePatterns() const;
  std::string_view RouteOf(const Request& request) const;

  // The request's body in the clear. Its session must still exist.
  Result<json::Value> OpenBody(const Request& request);

  // Every connection to the notifier gets every message, earlier ones included.
  void Notify(const model::ClientMessage& message);

 private:
  // Served apart from the table, as it upgrades the connection.
  static constexpr std::string_view kNotifier = "GET /notifier";

  Response serve(const Request& request);
  Response notifier();

  const Routes routes_;
  std::mutex mutex_;
  State state_;
  std::vector<std::string> notifications_;
  std::condition_variable notified_;
  bool stopping_ = false;
  // The servers last, so that their threads end first.
  Server server_;
  std::once_flag plainOpened_;
  std::unique_ptr<Server> plain_;
};

}  // namespace qx::sandbox
