/*
 * Supplies the functions that the WASM core imports from its host: random bytes, the clock, the
 * session and a record of seen versions. ImportedFunctions binds them to namespaces, names and
 * signatures. The session function is process-wide and has to be set through InitSessionInjection
 * before the core asks for a session, or getSession fails.
 */
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "base/os/random.h"
#include "core/settings/settings.h"
#include "peers/sdk/core.h"
#include "records/seen/seen.h"

namespace qx::sdk {
namespace {

constinit std::atomic<const SessionFunction*> sessionFunction;

Result<wasm::Block> randomFill(wasm::Plugin& plugin, wasm::Arguments arguments) {
  std::string bytes(arguments[0], '\0');
  QX_TRY(os::FillRandom(bytes));
  return plugin.NewBlock(std::move(bytes));
}

Result<uint64_t> unixTimeMilliseconds(wasm::Plugin&, wasm::Arguments) { return time::Time::Now().UnixMilli(); }
// The result is unsigned, so a negative offset wraps: -3600 travels as 18446744073709548016, which
// reads as -3600 again in signed 64 bits.
Result<uint64_t> utcOffsetSeconds(wasm::Plugin&, wasm::Arguments) { return time::Time::Now().OffsetSeconds(); }

Result<wasm::Block> getSession(wasm::Plugin& plugin, wasm::Arguments) {
  // Once set, the pointer never goes back to null, so the separate load below cannot find null
  // after this test.
  if (!IsGetSessionInjected()) return Fail("no session has been injected");
  return plugin.NewBlock((*sessionFunction.load())());
}

// The core holds each Environment's record to the highest version that the process has seen of it, in the table that
// holds the rest.
// Gives what was known before, 0 where nothing was.
Result<uint64_t> noteVersion(wasm::Plugin& plugin, wasm::Arguments arguments) {
  const std::string id = QX_TRY(plugin.TakeBlock(arguments[0]));
  const std::optional<uint32_t> known = seen::Of(seen::Kind::kEnvironment, id);
  // The lookup has to come before this, or the answer could be the version just noted. A version
  // of 5000000000 is held to 4294967295, where a bare cast would wrap it to 705032704.
  seen::Note(seen::Kind::kEnvironment, id, static_cast<uint32_t>(std::min<uint64_t>(arguments[1], UINT32_MAX)));
  return known.value_or(0);
}

}  // namespace

void InitSessionInjection(SessionFunction getSession) {
  // Of two racing calls the exchange gives null to just one, and the other panics. The heap object
  // is not freed, because getSession calls through it without a lock.
  if (sessionFunction.exchange(new SessionFunction(std::move(getSession))) != nullptr) {
    Panic("InitSessionInjection must be called exactly once");
  }
}

bool IsGetSessionInjected() { return sessionFunction != nullptr; }

std::vector<wasm::HostFunction> ImportedFunctions() {
  return {
      {settings::kSDKHostNamespace, "random_fill_imported", "i:I", randomFill},
      {"qx-now", "unix_time_milliseconds_imported", ":I", unixTimeMilliseconds},
      {"zxcvbn", "unix_time_milliseconds_imported", ":I", unixTimeMilliseconds},
      {"qx-time", "utc_offset_seconds", ":I", utcOffsetSeconds},
      {settings::kSDKHostNamespace, "get_session_imported", "I:I", getSession},
      {settings::kSDKHostNamespace, "note_version", "II:I", noteVersion},
  };
}

}  // namespace qx::sdk
