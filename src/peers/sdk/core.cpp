#include "peers/sdk/core.h"

#include "peers/sdk/load.h"

namespace qx::sdk {
namespace {

enum class Configuration { kUnset, kCacheEnabled, kFixedWithoutCache };

struct ProcessCore {
  std::timed_mutex mutex;  // held throughout a load
  Configuration configuration = Configuration::kUnset;
  CorePtr core;
};

ProcessCore& processCore() {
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

void SharedCore::ReleaseClient(uint64_t clientID) { Ignore(call("release_client", json::Encode(clientID))); }

void SharedCore::AfterLastCall(std::function<void()> done) {
  const std::lock_guard lock(mutex_);
  afterLastCall_ = std::move(done);
}

void SharedCore::closeHeld() {
  plugin_.reset();
  if (const std::function<void()> done = std::exchange(afterLastCall_, nullptr)) done();
}

void SharedCore::Close() {
  const std::lock_guard lock(mutex_);
  closeHeld();
}

Status SharedCore::Close(const task::Context& context) {
  const auto lock = QX_TRY(acquire(mutex_, context));
  closeHeld();
  return {};
}

Result<CorePtr> GetSharedCore(const task::Context& context) {
  ProcessCore& state = processCore();
  const auto lock = QX_TRY(acquire(state.mutex, context));
  if (!state.core) {
    if (state.configuration == Configuration::kUnset) state.configuration = Configuration::kFixedWithoutCache;
    state.core = QX_TRY(LoadCore(context, state.configuration == Configuration::kCacheEnabled));
  }
  return state.core;
}

Status CloseSharedCore(const task::Context& context) {
  ProcessCore& state = processCore();
  const auto lock = QX_TRY(acquire(state.mutex, context));
  return state.core ? state.core->Close(context) : Status();
}

Status EnableCompilationCache() {
  ProcessCore& state = processCore();
  const std::lock_guard lock(state.mutex);
  if (state.configuration == Configuration::kFixedWithoutCache) return ErrCoreConfigured;
  state.configuration = Configuration::kCacheEnabled;
  return {};
}

}  // namespace qx::sdk
