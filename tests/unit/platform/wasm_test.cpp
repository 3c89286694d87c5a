#include "base/os/file.h"
#include "base/text/strings.h"
#include "platform/wasm/plugin.h"
#include "sandbox/http/server.h"
#include "support/testing.h"

namespace qx::wasm {
namespace {

constexpr std::string_view kModule = R"wat((module
  (import "kernel" "block_new" (func $new (param i32 i32) (result i64)))
  (import "kernel" "block_take" (func $take (param i64 i32)))
  (import "kernel" "input" (func $input (result i64)))
  (import "kernel" "set_output" (func $output (param i64)))
  (import "kernel" "set_error" (func $error (param i64)))
  (import "kernel" "last_failure" (func $failure (result i64)))
  (import "kernel" "http_request" (func $http (param i64 i64 i64 i64) (result i64)))
  (import "wasi_snapshot_preview1" "random_get" (func $random (param i32 i32) (result i32)))
  (import "wasi_snapshot_preview1" "fd_write" (func $write (param i32 i32 i32 i32) (result i32)))
  (import "wasi_snapshot_preview1" "poll_oneoff" (func $poll (param i32 i32 i32 i32) (result i32)))
  (import "wasi_snapshot_preview1" "clock_time_get" (func $clock (param i32 i64 i32) (result i32)))
  (import "wasi_snapshot_preview1" "environ_sizes_get" (func $sizes (param i32 i32) (result i32)))
  (import "wasi_snapshot_preview1" "proc_exit" (func $exit (param i32)))
  (memory (export "memory") 1)
  (global $three i32 (i32.const 3))
  (table funcref (elem $greet))
  (data (i32.const 0) "GET")
  (data (i32.const 8) "\00\00\00\00\03\00\00\00\ff\ff\00\00\02\00\00\00")
  (data (i32.const 64) "\2a")
  (data (i32.const 88) "\80\96\98")
  (func $greet (call $output (call $new (i32.const 0) (global.get $three))))
  (func (export "greet") (call_indirect (i32.const 0)))
  (func (export "echo") (call $output (call $input)))
  (func (export "refuse") (call $error (call $input)))
  (func (export "trap") unreachable)
  (func $deep (export "recurse") (call $deep))
  (func (export "exit") (call $exit (i32.const 3)))
  (func (export "read past") (drop (call $new (i32.const 65535) (i32.const 2))))
  (func (export "read wrapping") (drop (call $new (i32.const -1) (i32.const 2))))
  (func (export "write past") (call $take (call $input) (i32.const 65535)))
  (func (export "random past") (drop (call $random (i32.const 65530) (i32.const 7))))
  (func (export "print past") (drop (call $write (i32.const 1) (i32.const 8) (i32.const 2) (i32.const 32))))
  (func (export "clock past") (drop (call $clock (i32.const 0) (i64.const 0) (i32.const 65529))))
  (func (export "sizes past") (drop (call $sizes (i32.const 200) (i32.const -2))))
  (func (export "poll past") (drop (call $poll (i32.const 65400) (i32.const 128) (i32.const -1) (i32.const 127))))
  (func (export "event past") (drop (call $poll (i32.const 64) (i32.const 65505) (i32.const 1) (i32.const 127))))
  (func (export "take twice") (local $b i64)
    (call $take (local.tee $b (call $input)) (i32.const 200)) (call $take (local.get $b) (i32.const 200)))
  (func (export "print") (drop (call $write (i32.const 1) (i32.const 8) (i32.const 1) (i32.const 32)))
    (call $output (call $new (i32.const 32) (i32.const 1))))
  (func (export "sleep") (drop (call $poll (i32.const 64) (i32.const 128) (i32.const 1) (i32.const 127)))
    (call $output (call $new (i32.const 127) (i32.const 1))))
  (func (export "fetch") (local $b i64)
    (local.set $b (call $http (call $new (i32.const 0) (i32.const 3)) (call $input)
                              (call $new (i32.const 0) (i32.const 0)) (call $new (i32.const 0) (i32.const 0))))
    (if (i64.eqz (local.get $b)) (then (call $error (call $failure))) (else (call $output (local.get $b)))))
))wat";

const std::string& binary() {
  static const std::string assembled = Shell("wat2wasm - --output=-", kModule);
  return assembled;
}

TEST(Wasm, AMisbehavingModuleFailsOnlyItsCall) {
  const auto plugin = MUST(Plugin::New({.Module = binary(), .WASI = true}));
  for (const auto& [name, message] : std::initializer_list<std::pair<const char*, const char*>>{
           {"refuse", "input"},
           {"trap", "unreachable"},
           {"recurse", "call stack exhausted"},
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
           {"memory", "unknown function"},
       }) {
    EXPECT_TRUE(FailsWith(plugin->Call(name, "input"), message)) << name;
    EXPECT_EQ(MUST(plugin->Call("echo", name)), name);
  }
  EXPECT_TRUE(FailsWith(Plugin::New({.Module = binary()}), "unknown import wasi_snapshot_preview1.random_get"));
  EXPECT_TRUE(FailsWith(Plugin::New({.Module = "no module"}), "invalid module"));
}

TEST(Wasm, WASIDiscardsOutputAndSleeps) {
  const auto plugin = MUST(Plugin::New({.Module = binary(), .WASI = true}));
  EXPECT_EQ(MUST(plugin->Call("print", "")), "\3");
  const time::Stopwatch sleeping;
  EXPECT_EQ(MUST(plugin->Call("sleep", "")), "\1");
  EXPECT_GE(sleeping.Elapsed(), 10ms);
}

TEST(Wasm, HTTPStaysWithinTheAllowedHosts) {
  sandbox::Server outside([](const sandbox::Request&) { return sandbox::Response{}; });
  sandbox::Server inside([&](const sandbox::Request&) {
    return sandbox::Response{302, "moved", {{"Location", outside.URL()}}};
  });
  const auto plugin = MUST(Plugin::New({.Module = binary(), .AllowedHosts = {"*.good.localhost"}, .WASI = true}));

  EXPECT_EQ(MUST(plugin->Call("fetch", inside.URL("A.Good.localhost"))), "moved");
  for (const char* host : {"127.0.0.1", "good.localhost", "nogood.localhost", "a.good.localhost.evil.localhost",
                           "a.good.localhost@evil.localhost"}) {
    EXPECT_TRUE(FailsWith(plugin->Call("fetch", outside.URL(host)), "is not allowed")) << host;
  }
  EXPECT_THAT(outside.Requests(), IsEmpty());
}

TEST(Wasm, TheCacheEntryStandsInForTheModule) {
  const TempDir cache;
  MUST(Plugin::New({.Module = binary(), .WASI = true, .CacheDir = cache.Path()}));
  const Manifest fromCache{.Module = "never read", .WASI = true, .CacheDir = cache.Path()};
  EXPECT_EQ(MUST(MUST(Plugin::New(fromCache))->Call("greet", "")), "GET");

  const std::string entry = cache / (MUST(os::ReadDir(cache.Path())).at(0) + "/program");
  const std::string whole = MUST(os::ReadFile(entry));
  for (size_t size = 0; size < whole.size(); size += 97) {
    MUST(os::WriteFile(entry, whole.substr(0, size)));
    EXPECT_TRUE(FailsWith(Plugin::New(fromCache), ErrCacheEntry.Text)) << size;
  }
}

}  // namespace
}  // namespace qx::wasm
