/*
 * Runs the SDK core as a plugin and turns typed calls into JSON for it. GetSharedCore loads the
 * process's core under one mutex and stores it only on success. Each call then takes the
 * instance's own mutex, and fails once Close has dropped the plugin.
 */
#include "peers/sdk/core.h"

#include "peers/sdk/load.h"

namespace qx::sdk {
namespace {

struct ProcessCore {
  std::timed_mutex mutex;  // held throughout a load
  CorePtr core;
};

ProcessCore& processCore() {
  // Never freed, so that threads still running at exit find the mutex and the core intact.
  static ProcessCore& state = *new ProcessCore;
  return state;
}

Result<std::unique_lock<std::timed_mutex>> acquire(std::timed_mutex& mutex, const task::Context& context) {
  if (!context.CanEnd()) return std::unique_lock(mutex);
  std::unique_lock lock(mutex, std::defer_lock);
  while (!lock.try_lock_for(5ms)) QX_TRY(context.Check());
  QX_TRY(context.Check());
  return lock;
}

}  // namespace

Result<std::string> SharedCore::call(std::string_view name, std::string input) {
  const std::lock_guard lock(mutex_);
  if (!plugin_) return Fail("shared core is closed");
  return plugin_->Call(name, std::move(input));
}

Result<uint64_t> SharedCore::InitClient(const ClientConfig& config) {
  return json::Decode<uint64_t>(QX_TRY(call("init_client", json::Encode(config))));
}

Result<std::string> SharedCore::Invoke(uint64_t clientID, std::string_view method, json::Object parameters) {
  const json::Object operation{{"name", method}, {"parameters", std::move(parameters)}};
  const json::Object invocation{{"clientId", clientID}, {"parameters", operation}};
  return call("invoke", json::Encode(json::Object{{"invocation", invocation}}));
}

// Nobody could act on a failure, for instance when the core is closed already.
void SharedCore::ReleaseClient(uint64_t clientID) { Ignore(call("release_client", json::Encode(clientID))); }

void SharedCore::closeHeld() { plugin_.reset(); }

void SharedCore::Close() {
  const std::lock_guard lock(mutex_);
  closeHeld();
}

Result<CorePtr> GetSharedCore(const task::Context& context) {
  ProcessCore& state = processCore();
  const auto lock = QX_TRY(acquire(state.mutex, context));
  if (!state.core) state.core = QX_TRY(LoadCore(context));
  return state.core;
}

}  // namespace qx::sdk
