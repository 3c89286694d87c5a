#include <csignal>
#include <thread>

#include "base/os/env.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/text/strings.h"
#include "peers/sdk/compilation_cache.h"
#include "peers/sdk/environments.h"
#include "peers/sdk/errors.h"
#include "peers/sdk/event.h"
#include "peers/sdk/items.h"
#include "peers/sdk/load.h"
#include "peers/sdk/secrets.h"
#include "state/config/config.h"
#include "support/testing.h"

namespace qx::sdk {
namespace {

TEST(SDKCore, TheVariableOnlyLowersTheWorkerCount) {
  for (const auto& [setting, processors, workers] : std::initializer_list<std::tuple<const char*, size_t, size_t>>{
           {" 4 ", 16, 4}, {"20", 16, 8}, {"0", 3, 3}, {"-2", 3, 3}, {"abc", 3, 3}, {"", 0, 1}, {"4", 1, 1}}) {
    EXPECT_EQ(CompileWorkers(setting, processors), workers) << setting;
  }
}

TEST(SDKCore, RefusesWhatItCannotDo) {
  const CorePtr core = MUST(LoadCore({}, false));
  EXPECT_TRUE(FailsWith(Client::Create(core, NewDefaultConfig()), "error initializing client: the client needs"));
  const Client client = MUST(Client::Create(core, {.SignInAddress = "https://a.torvane.localhost"}));
  EXPECT_EQ(ErrorText(client.Items().Get("v", "i")), "this SDK core doesn't support the operation ItemsGet");
  EXPECT_TRUE(FailsWith(core->Invoke(7, "EnvironmentsList", {}), "invalid client id"));
  core->Close();
  EXPECT_EQ(ErrorText(client.Environments().List()), "shared core is closed");
}

// Outside the temporary directory, below which the cache is refused.
class SDKCache : public ::testing::Test {
 protected:
  SDKCache() {
    config::Set(nullptr);
    SetCoreEventHook([](const CoreEvent& event) {
      const std::lock_guard lock(mutex_);
      events_ += event.Message + (event.Err ? ": " + event.Err->Message() : "") + "\n";
    });
  }
  ~SDKCache() override { SetCoreEventHook(nullptr); }

  // The events of one load and its save.
  static std::string Load() {
    events_.clear();
    MUST(MUST(LoadCore({}, true))->InitClient({.SignInAddress = "https://a.torvane.localhost"}));
    MUST(WaitForCompilationCacheSaves({}));
    return events_;
  }

  std::string Run(std::string_view script) const {
    return Shell(fmt::format("cd {}/torvane; {}", home_.Path(), script));
  }

  const TempDir home_{PrivateParent()};
  const ScopedEnv variables_[3] = {
      {"XDG_CACHE_HOME", home_.Path()}, {"HOME", home_.Path()}, {"XDG_CONFIG_HOME", std::nullopt}};
  static inline std::mutex mutex_;
  static inline std::string events_;
};

TEST_F(SDKCache, MissesThenHits) {
  EXPECT_EQ(Load(), "WASM core compiled (compilation cache miss)\nWASM compilation cache saved\n");
  EXPECT_EQ(Load(), "WASM compilation cache integrity verified\nWASM core loaded from compilation cache\n");
  EXPECT_EQ(Run(R"(cd sdk-core-wasm; id=$(ls); cd "$id"/*; key=../../../../.config/qx/sdk-core-wasm.key
                   stat -c %a $key; { printf 'torvane-sdk-wasm-compilation-cache-checksum-v2%s\0program\0' "$id"
                   cat program; } | openssl dgst -sha256 -mac HMAC -macopt hexkey:$(cat $key) -r | cut -c-64 |
                   tr -d '\n' | cmp - program.sha256 && echo same)"),
            "600\nsame\n");
}

TEST_F(SDKCache, DamageIsQuarantinedAndLaterRemoved) {
  Load();
  for (const auto& [damage, reason] : std::initializer_list<std::pair<const char*, const char*>>{
           {"echo >>program", "checksum mismatch for compilation cache entry program"},
           {"rm program.sha256", "compilation cache has 1 entries but 0 checksums"},
           {"mv program.sha256 other.sha256", "missing checksum for compilation cache entry program"},
           {"truncate -s 100M program.sha256", "program.sha256 is larger than 64 bytes"},
           {"touch ../stray", "unexpected file stray in compilation cache"},
           {"ln -s program link", "unexpected non-regular file link in compilation cache"},
           // What anyone could compute, as against what only the key's holder can.
           {R"sh(printf 'x' | dd of=program bs=1 seek=4000 conv=notrunc status=none
               { printf 'torvane-sdk-wasm-compilation-cache-checksum-v2%s\0program\0' "$(basename "$(dirname "$PWD")")"
                 cat program; } | sha256sum | cut -c-64 | tr -d '\n' >program.sha256)sh",
            "checksum mismatch for compilation cache entry program"},
           {"head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >../../../../.config/qx/sdk-core-wasm.key",
            "checksum mismatch for compilation cache entry program"},
           {"touch ../../$(basename \"$(dirname \"$PWD\")\").loading", "was being loaded when a run ended"},
       }) {
    Run(fmt::format("cd sdk-core-wasm/*/*; {}", damage));
    EXPECT_THAT(Load(), AllOf(HasSubstr(reason), HasSubstr("cache quarantined"), HasSubstr("cache saved")));
    EXPECT_EQ(text::Count(Run("ls"), ".quarantine-"), 1);
  }

  const std::string entry(text::TrimRight(Run("realpath sdk-core-wasm/*/*/program"), "\n"));
  MUST(os::WriteFile(entry, "whole, but no snapshot"));
  {
    const auto cache = MUST(CompilationCache::TryLock(MUST(CompilationCacheRoot())));
    MUST(cache->LoadKey());
    MUST(os::WriteFile(entry + ".sha256", MUST(cache->EntryChecksum(entry))));
  }
  EXPECT_THAT(Load(), AllOf(HasSubstr("panic initializing plugin"), EndsWith("compiled (compilation cache failed)\n")));
}

TEST_F(SDKCache, IsLeftAloneWhenUnsafeOrBusy) {
  Load();
  for (const auto& [change, undo, reason] : std::initializer_list<std::array<const char*, 3>>{
           {"chmod 644 *.lock", "chmod 600 *.lock", "has mode 0644, want 0600"},
           {"chmod 755 sdk-core-wasm", "chmod 700 sdk-core-wasm", "has mode 0755, want 0700"},
           {"chmod 770 ..", "chmod 700 ..", "is writable beyond its owner (0770)"},
           {"chmod 644 ../.config/qx/*.key", "chmod 600 ../.config/qx/*.key", "key unavailable, compiling without"},
           {"mv sdk-core-wasm x; ln -s x sdk-core-wasm", "rm sdk-core-wasm; mv x sdk-core-wasm", "is a symlink"},
           {"cd ../.config/qx; mv sdk-core-wasm.key k; mkfifo -m 600 sdk-core-wasm.key",
            "cd ../.config/qx; rm sdk-core-wasm.key; mv k sdk-core-wasm.key", "because it's not a regular file"},
       }) {
    Run(change);
    EXPECT_THAT(Load(), AllOf(HasSubstr(reason), EndsWith("compiled (compilation cache unavailable)\n")));
    Run(undo);
  }
  {
    const auto held = MUST(CompilationCache::TryLock(MUST(CompilationCacheRoot())));
    EXPECT_THAT(Load(), EndsWith("compiled (compilation cache in use by another process)\n"));
  }
  {
    const ScopedEnv disabled("QX_SDK_DISABLE_WASM_CACHE", "0");
    EXPECT_EQ(Load(), "WASM core compiled (compilation cache disabled by QX_SDK_DISABLE_WASM_CACHE)\n");
  }
  const task::Context cancelled = task::Context().WithCancel();
  cancelled.Cancel();
  EXPECT_TRUE(FailsWith(LoadCore(cancelled, true), "failed to initialize plugin: context canceled"));
  EXPECT_THAT(Load(), HasSubstr("loaded from compilation cache"));
}

// An entry with the right checksum may still crash the core at any call, so a run marks it until its last one.
TEST_F(SDKCache, StaysMarkedUntilTheLastCallHasReturned) {
  Load();
  const std::string mark = MUST(CompilationCacheRoot()) + "/" + CoreCacheID() + ".loading";
  const CorePtr core = MUST(LoadCore({}, true));
  EXPECT_TRUE(os::Exists(mark));
  MUST(core->InitClient({.SignInAddress = "https://a.torvane.localhost"}));
  EXPECT_TRUE(os::Exists(mark));
  // Another run meanwhile trusts the entry, as its holder is alive, and leaves the mark to it.
  EXPECT_THAT(Load(), HasSubstr("loaded from compilation cache"));
  EXPECT_TRUE(os::Exists(mark));
  MUST(core->Close(task::Context().WithTimeout(5s)));
  EXPECT_FALSE(os::Exists(mark));
  EXPECT_TRUE(FailsWith(core->InitClient({}), "shared core is closed"));

  // A holder that is killed leaves the mark unlocked behind it.
  os::Process holder = MUST(os::Process::Start({.Args = {"flock", "--shared", "--close", mark, "sleep", "60"}}));
  for (int i = 0; i < 500 && !os::Exists(mark); ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(200ms);
  EXPECT_THAT(Load(), HasSubstr("loaded from compilation cache"));
  holder.Signal(SIGKILL);
  MUST(holder.Wait());
  EXPECT_THAT(Load(), AllOf(HasSubstr("was being loaded when a run ended"), HasSubstr("cache quarantined")));
}

TEST_F(SDKCache, PrunesTheOldestBuildsDownToTheLimit) {
  MUST(CompilationCacheRoot());
  Run("cd sdk-core-wasm; for n in 1 2 3 4; do mkdir old$n; truncate -s 50M old$n/x; touch -d \"$n days ago\" old$n; "
      "done");
  Load();
  EXPECT_EQ(Run("ls sdk-core-wasm"), CoreCacheID() + "\nold1\nold2\n");
}

struct FakeCore final : Core {
  Result<uint64_t> InitClient(const ClientConfig&) override { return 5; }
  Result<std::string> Invoke(uint64_t, std::string_view method, json::Object parameters) override {
    Calls.push_back(fmt::format("{} {}", method, json::Encode(parameters)));
    return Answer;
  }
  void ReleaseClient(uint64_t id) override { Calls.push_back(fmt::format("release {}", id)); }

  Result<std::string> Answer = std::string("null");
  std::vector<std::string> Calls;
};

TEST(SDKClient, SendsOnlyWhatIsGivenAndReleasesItsID) {
  const auto core = std::make_shared<FakeCore>();
  {
    const Client client = MUST(Client::Create(core, {}));
    MUST(client.Environments().List());
    MUST(client.Environments().EditSecret("e", "A", {.Value = "", .Concealed = false}));
    MUST(client.Items().List("v"));
  }
  EXPECT_THAT(core->Calls,
              ElementsAre("EnvironmentsList {}",
                          R"(EnvironmentsEditSecret {"environment_name_id":"e","input":{"concealed":false,"value":""},)"
                          R"("secret_name":"A"})",
                          R"(ItemsList {"filters":[],"vault_id":"v"})", "release 5"));
}

TEST(SDKClient, DecodesErrorsAndTaggedRecords) {
  EXPECT_TRUE(UnmarshalError(R"({"name":"RateLimitExceeded","message":"m"})").As<RateLimitExceededError>());
  EXPECT_EQ(UnmarshalError(R"({"name":"Other","message":"m"})").Message(), "m");
  EXPECT_EQ(UnmarshalError("wasm error").Message(), "wasm error");

  const auto decode = json::Decode<ResolveReferenceError>;
  EXPECT_EQ(MUST(decode(R"({"type":"parsing","message":"m"})")).Parsing(), "m");
  EXPECT_EQ(json::Encode(MUST(decode(R"({"type":"tooManyItems","message":1})"))), R"({"type":"tooManyItems"})");
  EXPECT_FALSE(MUST(decode(R"({"type":"new","message":"m"})")).Parsing());
  EXPECT_FALSE(decode(R"({"type":"new"})"));
  EXPECT_FALSE(decode(R"({"type":"parsing","message":1})"));
}

}  // namespace
}  // namespace qx::sdk
