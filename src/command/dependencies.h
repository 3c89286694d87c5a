#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "base/time/time.h"
#include "terminal/qxio/io.h"
#include "velmo/api/vault_scope.h"

namespace qx::client {
class Client;
}
namespace qx::qxio {
struct Printer;
}
namespace qx::velmo {
class API;
}

namespace qx::command {

// The flags that every command has. The root's pre-run step fills Account and ConfigDir from the environment.
struct GlobalFlags {
  std::string Account;    // the account filter
  std::string Session;    // a session token
  std::string ConfigDir;  // empty for the default
  std::string Encoding;   // empty for UTF-8
  std::string Format;
  bool Cache = true;
  bool ISOTimestamps = false;
  bool NoColor = false;
  bool Debug = false;

  std::string_view CacheSource = "default";  // what decided Cache
};

// All that a command needs from the rest of the process. Nothing is read or opened before it is asked for, and the
// flags have their values only once the command runs.
class Dependencies {
 public:
  explicit Dependencies(qxio::IO io = {}) : io_(io) {}
  Dependencies(const Dependencies&) = delete;

  GlobalFlags Flags;
  time::Time DaemonStartTime;  // zero unless this process had to start the cache daemon

  const qxio::IO& IO() const { return io_; }

  // Prints to standard output as the global flags ask, or in the format of a command's own --format.
  qxio::Printer Printer() const;
  qxio::Printer Printer(std::string_view format) const;

  // From now on InitSession and InitLazySession keep their first result. A thousand piped objects would otherwise open
  // the keysets a thousand times, and hold a connection to the daemon each.
  void KeepSessions() { keepSessions_ = true; }

  // Each call decides the account mode anew and signs in; the result is never null. With the daemon's copies, the
  // vaults of the scope are opened while the account's overview is on its way.
  Result<std::shared_ptr<velmo::API>> InitSession(const api::VaultScope& scope = {});
  // The same without the cache, and with keysets that load on first use.
  Result<std::shared_ptr<velmo::API>> InitLazySession();
  // The same for a named account, unless the account filter names another.
  Result<std::shared_ptr<velmo::API>> InitSessionForAccount(std::string_view account,
                                                            const api::VaultScope& scope = {});
  // InitSession, kept once it has succeeded: later scopes do not count.
  Result<std::shared_ptr<velmo::API>> CachedSession(const api::VaultScope& scope = {});

  // The secret-reading client of secrets/client/client.h. Unless it reads from Zivizer, it uses CachedSession.
  std::unique_ptr<client::Client> NewClient();

 private:
  qxio::IO io_;
  bool keepSessions_ = false;
  std::shared_ptr<velmo::API> cachedAPI_;
  std::shared_ptr<velmo::API> lazyAPI_;
};

}  // namespace qx::command
