#include <algorithm>

#include "base/log/log.h"
#include "base/os/error.h"
#include "core/requesttrace/requesttrace.h"
#include "platform/http/transport.h"
#include "records/model/overview.h"
#include "state/cache/cache.h"
#include "state/cache/memory_backend.h"

namespace qx::cache {
namespace {

using Dialled = Result<std::unique_ptr<daemon::Backend>>;

constexpr time::Duration kSpawnPatience = 250ms;
constexpr time::Duration kRedialInterval = 10ms;

struct UserState {
  std::once_flag Fetched;
  Result<OverviewPtr> Overview = nullptr;
  std::mutex Mutex;
  std::shared_ptr<Cache> Default;
};

struct Users {
  std::mutex Mutex;
  std::map<std::string, UserState> ByUUID;
};

// Never destroyed, as background work may still use a cache while the process ends.
Users& users() {
  static auto& all = *new Users;
  return all;
}

UserState& stateOf(std::string_view userUUID) {
  const std::lock_guard lock(users().Mutex);
  return users().ByUUID[std::string(userUUID)];
}

struct Joined {
  std::mutex Mutex;
  std::unique_ptr<daemon::Backend> Connection;  // null until JoinKnown has reached a daemon
};

Joined& joined() {
  static auto& all = *new Joined;
  return all;
}

bool isDaemonStarting(const Error& error) { return os::HasCode(error, ENOENT) || os::HasCode(error, ECONNREFUSED); }

std::string_view dialFailureReason(const Error& error, bool spawned) {
  if (spawned && isDaemonStarting(error)) return "spawn_not_listening";
  if (os::HasCode(error, ECONNREFUSED)) return "stale_socket";
  if (os::HasCode(error, ENOENT)) return "socket_missing";
  return "other";
}

void logDialFailure(const Error& error, bool spawned, std::vector<log::Field> fields = {}) {
  log::Write(log::Level::kWarn,
             fmt::format("InitDefaultCache: failed to establish RPC connection with daemon: {}", error), fields);
  fields.emplace_back("err", error);
  fields.emplace_back("reason", dialFailureReason(error, spawned));
  log::Write(log::Level::kDebug, "InitDefaultCache: couldn't connect to daemon", std::move(fields));
}

Dialled dialSpawnedDaemon(time::Time spawnTime) {
  for (int attempt = 1;; ++attempt) {
    Dialled connection = daemon::NewRPCBackend();
    const time::Duration sinceSpawn = time::Time::Now() - spawnTime;
    const std::vector<log::Field> fields = {{"retries", attempt},
                                            {"since_spawn", requesttrace::FormatMillis(sinceSpawn)}};
    if (connection) {
      log::Write(log::Level::kDebug, "InitDefaultCache: connected to spawned daemon", fields);
      return connection;
    }
    // A negative time means that the clock was set back, and waiting for it could take hours.
    if (!isDaemonStarting(connection.error()) || sinceSpawn >= kSpawnPatience || sinceSpawn < 0s) {
      logDialFailure(connection.error(), /*spawned=*/true, fields);
      return connection;
    }
    time::SystemClock().Sleep(std::min(kSpawnPatience - sinceSpawn, kRedialInterval));
  }
}

}  // namespace

Result<OverviewPtr> Overview(std::string_view userUUID, const FetchOverview& fetch) {
  UserState& user = stateOf(userUUID);
  std::call_once(user.Fetched, [&] {
    user.Overview = [&]() -> Result<OverviewPtr> {
      return std::make_shared<model::AccountOverview>(QX_TRY(fetch()));
    }();
  });
  return user.Overview;
}

Result<std::shared_ptr<Cache>> InitDefaultCache(std::string_view userUUID, time::Time spawnTime,
                                                const FetchOverview& fetch) {
  const bool spawned = !spawnTime.IsZero();
  Dialled connection = daemon::NewRPCBackend();
  if (!connection && !(spawned && isDaemonStarting(connection.error()))) {
    logDialFailure(connection.error(), spawned);
    return connection.error();
  }

  // A new daemon gets ready while this is under way.
  const Result<OverviewPtr> overview = Overview(userUUID, fetch);
  if (!overview) {
    log::Debug("InitDefaultCache: failed to fetch account overview", {{"err", overview.error()}});
    // A cache without an overview uses none of its copies, but what they show of each vault is still known, so that
    // a reply older than them is refused. One that this process started holds nothing. A service that was silent
    // would be as silent for the next request: the command ends at one silence.
    if (!connection || overview.error().Is(http::ErrTimeout)) return overview.error();
  }
  // Before any copy is judged. The work ahead has mostly read it while the session opened; one that this process
  // started knows nothing.
  if (connection) LearnKnown(**connection);
  if (!connection) connection = dialSpawnedDaemon(spawnTime);

  auto backend = std::make_unique<MemoryBackend>(QX_TRY(std::move(connection)));
  auto cache = std::make_shared<Cache>(std::move(backend), overview.value_or(nullptr), std::string(userUUID));
  // Without an overview the cache only notes versions: it leaves the daemon's copies, other users' too, as they are.
  if (overview) cache->Cleanup();
  // What the overview showed beyond what the daemon knew, for the commands that run meanwhile.
  cache->TellKnown();
  log::Debug("InitDefaultCache: successfully initialized cache");

  UserState& user = stateOf(userUUID);
  const std::lock_guard lock(user.Mutex);
  return user.Default = std::move(cache);
}

void TellKnownAtExit() {
  std::shared_ptr<Cache> cache;
  {
    const std::lock_guard lock(users().Mutex);
    for (auto& [uuid, user] : users().ByUUID) {
      const std::lock_guard built(user.Mutex);
      if (user.Default) cache = user.Default;
    }
  }
  // One daemon serves every user, so one cache's connection tells it all.
  if (cache) return cache->TellKnown();
  const std::lock_guard lock(joined().Mutex);
  if (joined().Connection) TellKnown(*joined().Connection);
}

void JoinKnown() {
  const std::lock_guard lock(joined().Mutex);
  if (joined().Connection) return;
  Dialled connection = daemon::NewRPCBackend();
  if (!connection) return log::Debug("JoinKnown: no daemon to learn from", {{"err", connection.error()}});
  LearnKnown(**connection);
  joined().Connection = *std::move(connection);
}

std::shared_ptr<Cache> DefaultCache(std::string_view userUUID) {
  UserState& user = stateOf(userUUID);
  const std::lock_guard lock(user.Mutex);
  return user.Default;
}

}  // namespace qx::cache
