// The calls of WASI preview 1 that a module without files needs. Each gives an error number, but an offset outside the
// module's memory aborts the export call.

#include <algorithm>
#include <chrono>

#include "base/os/random.h"
#include "base/time/time.h"
#include "platform/wasm/kernel.h"

namespace qx::wasm {
namespace {

constexpr std::string_view kWASI = "wasi_snapshot_preview1";

enum Errno : uint64_t { kSuccess = 0, kBadDescriptor = 8, kInvalid = 28, kNotSupported = 58 };
enum ClockID : uint64_t { kRealTime = 0, kMonotonic = 1 };

Result<uint64_t> load(Plugin& plugin, uint64_t offset, size_t size) {
  const std::span<char> bytes = QX_TRY(plugin.Memory(offset, size));
  uint64_t number = 0;
  for (size_t i = size; i-- > 0;) number = number << 8 | static_cast<unsigned char>(bytes[i]);
  return number;
}

Status store(Plugin& plugin, uint64_t offset, size_t size, uint64_t number) {
  for (char& byte : QX_TRY(plugin.Memory(offset, size))) byte = static_cast<char>(std::exchange(number, number >> 8));
  return {};
}

std::optional<uint64_t> readClock(uint64_t clock) {
  if (clock == kRealTime) return time::Time::Now().UnixNano();
  if (clock == kMonotonic) return std::chrono::steady_clock::now().time_since_epoch() / 1ns;
  return std::nullopt;
}

Result<uint64_t> randomGet(Plugin& plugin, Arguments arguments) {
  QX_TRY(os::FillRandom(QX_TRY(plugin.Memory(arguments[0], arguments[1]))));
  return kSuccess;
}

Result<uint64_t> environGet(Plugin&, Arguments) { return kSuccess; }

Result<uint64_t> environSizesGet(Plugin& plugin, Arguments arguments) {
  for (const uint64_t offset : arguments) QX_TRY(store(plugin, offset, 4, 0));
  return kSuccess;
}

Result<uint64_t> clockTimeGet(Plugin& plugin, Arguments arguments) {
  const std::optional<uint64_t> now = readClock(arguments[0]);
  if (!now) return kInvalid;
  QX_TRY(store(plugin, arguments[2], 8, *now));
  return kSuccess;
}

Result<uint64_t> fdWrite(Plugin& plugin, Arguments arguments) {
  if (arguments[0] != 1 && arguments[0] != 2) return kBadDescriptor;
  uint64_t total = 0;
  for (uint64_t i = 0; i < arguments[2]; ++i) {
    const uint64_t piece = arguments[1] + 8 * i;
    total += QX_TRY(plugin.Memory(QX_TRY(load(plugin, piece, 4)), QX_TRY(load(plugin, piece + 4, 4)))).size();
  }
  QX_TRY(store(plugin, arguments[3], 4, total));
  return kSuccess;
}

struct Subscription {
  static constexpr uint64_t kSize = 48;

  uint64_t UserData = 0;
  uint64_t Type = 0;
  Errno Outcome = kSuccess;
  uint64_t Wait = 0;  // nanoseconds
};

// Only clocks can be waited for. Any other subscription is due at once, with an error.
Result<Subscription> readSubscription(Plugin& plugin, uint64_t offset) {
  Subscription read{.UserData = QX_TRY(load(plugin, offset, 8)), .Type = QX_TRY(load(plugin, offset + 8, 1))};
  const std::optional<uint64_t> now = readClock(QX_TRY(load(plugin, offset + 16, 4)));
  if (read.Type != 0 || !now) {
    read.Outcome = read.Type != 0 ? kNotSupported : kInvalid;
    return read;
  }
  const uint64_t timeout = QX_TRY(load(plugin, offset + 24, 8));
  const bool absolute = (QX_TRY(load(plugin, offset + 40, 2)) & 1) != 0;
  read.Wait = absolute ? timeout - std::min(timeout, *now) : timeout;
  return read;
}

Result<uint64_t> pollOneoff(Plugin& plugin, Arguments arguments) {
  constexpr uint64_t kEventSize = 32;
  if (arguments[2] == 0) return kInvalid;

  std::vector<Subscription> subscriptions;
  uint64_t wait = INT64_MAX;
  for (uint64_t i = 0; i < arguments[2]; ++i) {
    subscriptions.push_back(QX_TRY(readSubscription(plugin, arguments[0] + i * Subscription::kSize)));
    wait = std::min(wait, subscriptions.back().Wait);
  }
  time::SystemClock().Sleep(time::Duration(wait));

  uint64_t events = 0;
  for (const Subscription& subscription : subscriptions) {
    if (subscription.Wait > wait) continue;
    const uint64_t event = arguments[1] + kEventSize * events++;
    QX_TRY(store(plugin, event, kEventSize, subscription.UserData));
    QX_TRY(store(plugin, event + 8, 2, subscription.Outcome));
    QX_TRY(store(plugin, event + 10, 1, subscription.Type));
  }
  QX_TRY(store(plugin, arguments[3], 4, events));
  return kSuccess;
}

// Ends the call in any case. Only a code other than 0 fails it.
Result<uint64_t> procExit(Plugin& plugin, Arguments arguments) {
  plugin.Current().Exited = arguments[0] == 0;
  return Fail("the module exited with code {}", arguments[0]);
}

}  // namespace

std::vector<HostFunction> WASIFunctions() {
  return {
      {kWASI, "random_get", "ii:i", randomGet},
      {kWASI, "environ_get", "ii:i", environGet},
      {kWASI, "environ_sizes_get", "ii:i", environSizesGet},
      {kWASI, "clock_time_get", "iIi:i", clockTimeGet},
      {kWASI, "fd_write", "iiii:i", fdWrite},
      {kWASI, "poll_oneoff", "iiii:i", pollOneoff},
      {kWASI, "proc_exit", "i:", procExit},
  };
}

}  // namespace qx::wasm
