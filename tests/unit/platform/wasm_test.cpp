#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "base/os/checked_build.h"
#include "base/os/file.h"
#include "base/text/strings.h"
#include "platform/wasm/compiled.h"
#include "platform/wasm/kernel.h"
#include "platform/wasm/plugin.h"
#include "sandbox/http/server.h"
#include "support/testing.h"

namespace qx::modules {
const wasm::compiled::Program& TestModuleProgram();
}

namespace qx::wasm {
namespace {

// tests/CMakeLists.txt compiles the same module into the tests.
const std::string& binary() {
  static const std::string assembled =
      Shell("wat2wasm - --output=-", MUST(os::ReadFile(SourcePath("tests/data/module.wat"))));
  return assembled;
}

// The same module, run by the interpreter or as compiled code.
class Engines : public ::testing::TestWithParam<bool> {
 protected:
  static Manifest Of(Manifest manifest) {
    if (GetParam()) {
      manifest.Compiled = &modules::TestModuleProgram();
    } else {
      manifest.Module = binary();
    }
    return manifest;
  }
};

INSTANTIATE_TEST_SUITE_P(Wasm, Engines, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Compiled" : "Interpreted"; });

TEST_P(Engines, AMisbehavingModuleFailsOnlyItsCall) {
  const auto plugin = MUST(Plugin::New(Of({.WASI = true})));
  for (const auto& [name, message] : std::initializer_list<std::pair<const char*, const char*>>{
           {"refuse", "input"},
           {"trap", "unreachable"},
           {"recurse", "call stack exhausted"},
           {"load past", "out of bounds"},
           {"divide", "integer divide by zero"},
           {"overflow", "integer overflow"},
           {"convert", "invalid conversion to integer"},
           {"exit", "exited with code 3"},
           {"read past", "out of bounds"},
           {"read wrapping", "out of bounds"},
           {"write past", "out of bounds"},
           {"random past", "out of bounds"},
           {"print past", "out of bounds"},
           {"clock past", "out of bounds"},
           {"sizes past", "out of bounds"},
           {"poll past", "out of bounds"},
           {"event past", "out of bounds"},
           {"take twice", "no block"},
           {"call mistyped", "indirect call"},
           {"call past table", "wasm error"},
           {"memory", "unknown function"},
       }) {
    EXPECT_TRUE(FailsWith(plugin->Call(name, "input"), message)) << name;
    EXPECT_EQ(MUST(plugin->Call("echo", name)), name);
  }
  EXPECT_EQ(MUST(plugin->Call("greet", "")), "GET");
  EXPECT_EQ(MUST(plugin->Call("exit quietly", "done")), "done");
  EXPECT_TRUE(FailsWith(Plugin::New(Of({})), "unknown import wasi_snapshot_preview1."));
  // A host function bound to an import of another type would read arguments that the module never gave.
  std::vector<HostFunction> mistyped = WASIFunctions();
  mistyped.at(0).Signature = "iii:i";
  EXPECT_TRUE(FailsWith(Plugin::New(Of({.Functions = mistyped})),
                        GetParam() ? "random_get is ii:i, not iii:i" : "import signature mismatch"));
  if (!GetParam()) {
    EXPECT_TRUE(FailsWith(Plugin::New({.Module = "no module"}), "invalid module"));
  }
}

TEST_P(Engines, WASIDiscardsOutputAndSleeps) {
  const auto plugin = MUST(Plugin::New(Of({.WASI = true})));
  EXPECT_EQ(MUST(plugin->Call("print", "")), "\3");
  const time::Stopwatch sleeping;
  EXPECT_EQ(MUST(plugin->Call("sleep", "")), "\1");
  EXPECT_GE(sleeping.Elapsed(), 10ms);
}

TEST_P(Engines, HTTPStaysWithinTheAllowedHosts) {
  sandbox::Server outside([](const sandbox::Request&) { return sandbox::Response{}; });
  sandbox::Server inside([&](const sandbox::Request&) {
    return sandbox::Response{302, "moved", {{"Location", outside.URL()}}};
  });
  const auto plugin = MUST(Plugin::New(Of({.AllowedHosts = {"*.good.localhost"}, .WASI = true})));

  EXPECT_EQ(MUST(plugin->Call("fetch", inside.URL("A.Good.localhost"))), "moved");
  for (const char* host : {"127.0.0.1", "good.localhost", "nogood.localhost", "a.good.localhost.evil.localhost",
                           "a.good.localhost@evil.localhost"}) {
    EXPECT_TRUE(FailsWith(plugin->Call("fetch", outside.URL(host)), "is not allowed")) << host;
  }
  EXPECT_THAT(outside.Requests(), IsEmpty());
}

// The compiled runtime's state is the process's: a trap on one thread must reach that thread's call alone.
TEST_P(Engines, CallsOnManyThreadsEachSeeTheirOwnOutcome) {
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      const auto plugin = MUST(Plugin::New(Of({.WASI = true})));
      for (int call = 0; call < 200; ++call) {
        const std::string input = fmt::format("{} {}", i, call);
        if ((call + i) % 2 == 0 && !FailsWith(plugin->Call("load past", input), "out of bounds")) ++wrong;
        if (Result<std::string> echoed = plugin->Call("echo", input); !echoed || *echoed != input) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

// Grows the memory by 2 GiB with room for only 256 MiB more.
[[noreturn]] void growWithin256MiB(Plugin& plugin) {
  size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlimit limit{.rlim_cur = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256 << 20),
                     .rlim_max = RLIM_INFINITY};
  if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(9);
  Ignore(plugin.Call("grow half", ""));
  std::_Exit(0);
}

// The runtime's allocations are qx's: one that fails stops qx, as anywhere. A memory of 4 GiB, whose size in bytes the
// runtime holds in 32 bits, is refused, and the module keeps the memory that it had. The interpreter would grow it to
// the whole 4 GiB, and fill them.
TEST(CompiledWasm, AMemoryThatCannotGrowIsRefusedOrStopsQx) {
  const auto plugin = MUST(Plugin::New({.Compiled = &modules::TestModuleProgram(), .WASI = true}));
  EXPECT_EQ(MUST(plugin->Call("grow whole", "")), "GET");
  EXPECT_TRUE(plugin->Memory(0, 65536));
  EXPECT_FALSE(plugin->Memory(0, 65537));

  if (os::kCheckedBuild) GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
  EXPECT_EXIT(growWithin256MiB(*plugin), testing::ExitedWithCode(EXIT_FAILURE), "out of memory");
}

}  // namespace
}  // namespace qx::wasm
