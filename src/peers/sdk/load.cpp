#include "peers/sdk/load.h"

#include <algorithm>

#include "base/os/env.h"
#include "base/task/event.h"
#include "base/task/pool.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/settings/settings.h"
#include "peers/modules/images.h"
#include "peers/modules/primitives.h"
#include "peers/sdk/compilation_cache.h"
#include "peers/sdk/event.h"

namespace qx::sdk {
namespace {

constexpr std::string_view kDisableCacheVariable = "QX_SDK_DISABLE_WASM_CACHE";

// A save holds the cache's lock, so there is never more than one under way.
class LatestSave {
 public:
  static LatestSave& Get() {
    static LatestSave& save = *new LatestSave;
    return save;
  }

  void Start(std::function<void()> work) {
    const std::lock_guard lock(mutex_);
    done_ = task::Spawn(std::move(work));
  }
  std::optional<task::Event> Done() {
    const std::lock_guard lock(mutex_);
    return done_;
  }

 private:
  std::mutex mutex_;
  std::optional<task::Event> done_;
};

class Loader {
 public:
  explicit Loader(task::Context context) : context_(std::move(context)) {}

  Result<CorePtr> CompileUncached(std::string_view reason) const;
  Result<CorePtr> LoadWithCompilationCache() const;

 private:
  Result<CorePtr> loadWithWorkers(size_t workers, std::string cacheDir = {}) const;
  Result<CorePtr> compile() const;
  Result<CorePtr> loadFromLockedCache(std::shared_ptr<CompilationCache> cache) const;

  const task::Context context_;
  const time::Stopwatch sinceStart_;
  const size_t workers_ = CompileWorkers(os::Getenv("QX_WASM_COMPILE_WORKERS"), task::CoreCount());
};

Result<CorePtr> Loader::loadWithWorkers(size_t workers, std::string cacheDir) const {
  wasm::Manifest manifest{.Module = modules::SDKCoreImage(),
                          .Functions = ImportedFunctions(),
                          .CacheDir = std::move(cacheDir),
                          .CompileWorkers = workers};
  for (wasm::HostFunction& function : modules::PrimitiveFunctions()) manifest.Functions.push_back(std::move(function));
  for (const settings::Domain& domain : settings::Domains()) {
    manifest.AllowedHosts.push_back(fmt::format("*.{}", domain.Name));
  }
  auto plugin = wasm::Plugin::New(std::move(manifest), context_);
  if (plugin) return std::make_shared<SharedCore>(*std::move(plugin));
  if (!plugin.error().Is(wasm::ErrCacheEntry)) return plugin.error();
  return Fail("panic initializing plugin from compilation cache: {}", plugin.error());
}

Result<CorePtr> Loader::compile() const {
  const Result<CorePtr> first = loadWithWorkers(workers_);
  if (first || workers_ == 1 || context_.Done()) return first;
  EmitFailure("parallel WASM compile failed, retrying sequentially", first.error());
  const Result<CorePtr> second = loadWithWorkers(1);
  return second ? second : Fail("{}\n{}", first.error(), second.error());
}

Result<CorePtr> Loader::CompileUncached(std::string_view reason) const {
  CorePtr core = QX_TRY(compile(), "failed to initialize plugin");
  EmitCoreEvent({fmt::format("WASM core compiled ({})", reason), sinceStart_.Elapsed()});
  return core;
}

// Whether the cache is now empty, in place of one that failed its check.
bool startAfresh(CompilationCache& cache) {
  if (!cache.Quarantine()) return false;
  if (const Status recreated = cache.RecreateRoot(); !recreated) {
    EmitFailure("failed to recreate WASM compilation cache directory, compiling without it", recreated.error());
    return false;
  }
  const Result<bool> filled = cache.Verify();
  if (filled && !*filled) return true;
  EmitCoreEvent({.Message = "recreated WASM compilation cache is not empty, compiling without it",
                 .Err = filled ? std::nullopt : std::optional(filled.error())});
  return false;
}

// Null when the cache is of no use. Its lock ends with the last copy of the pointer.
Result<CorePtr> Loader::loadFromLockedCache(std::shared_ptr<CompilationCache> cache) const {
  const time::Stopwatch checking;
  const Result<bool> verified = cache->Verify();
  if (!verified) {
    EmitCoreEvent({"WASM compilation cache failed integrity check, quarantining it and recompiling", checking.Elapsed(),
                   verified.error()});
    if (!startAfresh(*cache)) return CorePtr();
  }
  const bool hit = verified.value_or(false);
  if (hit) EmitCoreEvent({"WASM compilation cache integrity verified", checking.Elapsed()});
  std::optional<CompilationCache::LoadingMark> mark;
  if (hit) {
    Result<CompilationCache::LoadingMark> marked = cache->MarkLoading();
    if (!marked) {
      EmitFailure("failed to mark WASM compilation cache as loading, compiling without it", marked.error());
      return CorePtr();
    }
    mark = *std::move(marked);
  }
  const auto clear = [](CompilationCache::LoadingMark& mark) {
    if (const Status cleared = mark.Clear(); !cleared) {
      EmitFailure("failed to clear WASM compilation cache loading mark", cleared.error());
    }
  };

  const Result<CorePtr> core = loadWithWorkers(workers_, cache->Dir());
  // The mark stays until the last call into the core has returned: the entry may crash any of them. A load that failed
  // leaves it to the quarantine.
  if (core && mark) {
    (*core)->AfterLastCall(
        [clear, mark = std::make_shared<CompilationCache::LoadingMark>(*std::move(mark))] { clear(*mark); });
  } else if (mark && context_.Done()) {
    clear(*mark);
  }
  if (core) {
    EmitCoreEvent({hit ? "WASM core loaded from compilation cache" : "WASM core compiled (compilation cache miss)",
                   sinceStart_.Elapsed()});
    if (!hit) LatestSave::Get().Start([cache = std::move(cache)]() mutable { std::exchange(cache, nullptr)->Save(); });
    return core;
  }
  if (const Status live = context_.Check(); !live) {
    EmitFailure("WASM core load cancelled, leaving compilation cache in place", live.error());
    return Fail("failed to initialize plugin: {}: {}", live.error(), core.error());
  }
  EmitFailure(hit ? "failed to load WASM core from compilation cache, quarantining it and compiling without it"
                  : "failed to compile WASM core into compilation cache, quarantining it and compiling without it",
              core.error());
  cache->Quarantine();
  return CorePtr();
}

Result<CorePtr> Loader::LoadWithCompilationCache() const {
  const Result<std::string> root = CompilationCacheRoot();
  if (!root) {
    EmitFailure("WASM compilation cache unavailable, compiling without it", root.error());
    return CompileUncached("compilation cache unavailable");
  }
  auto cache = CompilationCache::TryLock(*root);
  if (!cache && cache.error().Is(ErrCacheInUse)) {
    EmitCoreEvent({"WASM compilation cache in use by another process, compiling without it"});
    return CompileUncached("compilation cache in use by another process");
  }
  if (!cache) {
    EmitFailure("WASM compilation cache lock unavailable, compiling without it", cache.error());
    return CompileUncached("compilation cache unavailable");
  }
  if (const Status keyed = (*cache)->LoadKey(); !keyed) {
    EmitFailure("WASM compilation cache key unavailable, compiling without it", keyed.error());
    return CompileUncached("compilation cache unavailable");
  }
  (*cache)->RemoveAbandonedQuarantines();
  const CorePtr core = QX_TRY(loadFromLockedCache(*std::move(cache)));
  return core ? core : CompileUncached("compilation cache failed");
}

}  // namespace

Result<CorePtr> LoadCore(const task::Context& context, bool cacheEnabled) {
  const Loader loader(context);
  if (!cacheEnabled) return loader.CompileUncached("compilation cache not enabled");
  if (os::Getenv(kDisableCacheVariable).empty()) return loader.LoadWithCompilationCache();
  return loader.CompileUncached(fmt::format("compilation cache disabled by {}", kDisableCacheVariable));
}

Status WaitForCompilationCacheSaves(const task::Context& context) {
  const std::optional<task::Event> done = LatestSave::Get().Done();
  if (!done) return {};
  while (!done->WaitFor(10ms)) {
    if (const Status live = context.Check(); !live) {
      EmitFailure("timed out waiting for WASM compilation cache save", live.error());
      return live;
    }
  }
  return {};
}

size_t CompileWorkers(std::string_view setting, size_t processors) {
  const size_t standard = std::clamp<size_t>(processors, 1, 8);
  const int64_t wanted = text::ParseInt(text::TrimSpace(setting)).value_or(0);
  return wanted >= 1 ? std::min<size_t>(standard, wanted) : standard;
}

}  // namespace qx::sdk
