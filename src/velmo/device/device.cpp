/*
 * Builds and keeps the record with which the process introduces itself, together with the two user
 * agent strings that go with it. The public functions take the mutex in Shared, then ask record()
 * for a pointer to the one stored Device, which is made on the first call that succeeds. A device
 * ID made up here stays marked as unsaved until a caller that asks for saving comes along.
 * BuildDevice stands apart: it neither reads nor changes the shared record.
 */
#include "velmo/device/device.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "base/os/env.h"
#include "base/os/file.h"
#include "base/text/strings.h"
#include "core/settings/version.h"
#include "velmo/device/uuid.h"

namespace qx::device {
namespace {

constexpr std::string_view kClientName = "Torvane CLI";
constexpr std::string_view kClientShortName = "C";
constexpr std::string_view kHTTPStack = "Beast";
constexpr std::string_view kRuntime = "c++20";
constexpr std::string_view kUnknownOSVersion = "0.0.0";
constexpr size_t kMaxOSVersionSize = 16;
constexpr size_t kMaxIntegrationDetailSize = 50;

#if defined(__ANDROID__)
constexpr std::string_view kOS = "android", kOSName = "Android";
#elif defined(__linux__)
constexpr std::string_view kOS = "linux", kOSName = "Linux";
#elif defined(__APPLE__)
constexpr std::string_view kOS = "darwin", kOSName = "MacOSX";
#else
constexpr std::string_view kOS = "unix", kOSName = "UNIX";
#endif

#if defined(__aarch64__)
constexpr std::string_view kArchitecture = "arm64";
#else
constexpr std::string_view kArchitecture = "amd64";
#endif

// Takes 1 to 50 bytes of printable ASCII. The "|" is refused because it separates the fields of
// the QX user agent, so one inside a detail would shift all the fields after it. Bytes above 0x7E
// fail whether char is signed or not.
bool isIntegrationDetailValid(std::string_view detail) {
  return !detail.empty() && detail.size() <= kMaxIntegrationDetailSize &&
         std::all_of(detail.begin(), detail.end(), [](char c) { return c >= ' ' && c <= '~' && c != '|'; });
}

std::string userAgent(std::string_view product) {
  return fmt::format("{}/{} ({})", product, settings::kBuildNumber, kOS);
}

// An integration that runs qx takes the client's place, and names qx as the client it wraps.
std::string qxUserAgent(const model::Device& device) {
  const std::string id = os::Getenv("QX_INTEGRATION_ID");
  const std::string build = os::Getenv("QX_INTEGRATION_BUILDNUMBER");
  const std::string self = text::Join({kClientShortName, device.ClientVersion}, "|");
  const bool wrapped = isIntegrationDetailValid(id) && isIntegrationDetailValid(build);
  // Both forms have eleven fields. Wrapped gives 1|id|build|UUID|C|version|Beast and so on;
  // otherwise it is 1|C|version|UUID|||Beast, where the lone "|" stands for two empty fields, so
  // that what follows keeps its position.
  return text::Join({"1", wrapped ? id + "|" + build : self, device.UUID, wrapped ? self : "|", kHTTPStack, kRuntime,
                     device.OSName, device.OSVersion, kArchitecture},
                    "|");
}

Device buildDevice(std::string uuid) {
  model::Device device;
  device.UUID = std::move(uuid);
  device.ClientName = kClientName;
  device.ClientVersion = settings::kBuildNumber;
  device.Name = os::Hostname().value_or("cli");
  device.Model = kArchitecture;
  device.OSName = kOSName;
  // A file that cannot be read counts as empty text, which OSVersion turns into "0.0.0", so a
  // system without os-release still gets a record.
  device.OSVersion = OSVersion(os::ReadFile("/etc/os-release").value_or(""));
  device.UserAgent = userAgent(kClientName);
  // The header is built last, since it reads the version, UUID and system fields set above.
  return Device{device, qxUserAgent(device)};
}

struct Shared {
  std::mutex Mutex;
  std::optional<Device> Record;
  std::string Unsaved;  // the record's device ID while no configuration holds it
};

Shared& shared() {
  static auto* state = new Shared;  // never destroyed: a usage report may still be on its way at exit
  return *state;
}

// The caller holds the mutex, so that parallel first requests do not each make up a device ID.
Result<Device*> record(bool save) {
  Shared& state = shared();
  if (!state.Record) {
    std::string id = QX_TRY(ReadDeviceUUID());
    if (id.empty()) state.Unsaved = id = QX_TRY(CreateNewDeviceUUID());
    state.Record = buildDevice(std::move(id));
  }
  // Reached with a record from an earlier unsaved request too. If saving fails, Unsaved keeps its
  // value and the next saving call tries again.
  if (save && !state.Unsaved.empty()) {
    const std::string kept = QX_TRY(SaveDeviceUUID(state.Unsaved));
    // Another process in the same home saved one first; that is the device's, here too.
    if (kept != state.Unsaved) {
      if (state.Record->ModelDevice.UUID == state.Unsaved) state.Record->ModelDevice.UUID = kept;
      model::Device named = state.Record->ModelDevice;
      named.UUID = kept;
      state.Record->QxUserAgent = qxUserAgent(named);
    }
    state.Unsaved.clear();
  }
  return &*state.Record;
}

}  // namespace

Result<Device> CurrentDevice() {
  const std::lock_guard lock(shared().Mutex);
  // The record is copied out before the lock is released, so a later Replace call does not alter
  // what the caller holds.
  return *QX_TRY(record(true));
}

Result<Device> DeviceForRequest() {
  const std::lock_guard lock(shared().Mutex);
  return *QX_TRY(record(false));
}

Status ReplaceUUID(std::string_view uuid) {
  const std::lock_guard lock(shared().Mutex);
  // record(true) first saves a newly made ID; the replacement itself changes only the record in
  // memory, not the configuration.
  QX_TRY(record(true))->ModelDevice.UUID = uuid;
  return {};
}

Status ReplaceUserAgent(std::string_view product) {
  const std::lock_guard lock(shared().Mutex);
  QX_TRY(record(true))->ModelDevice.UserAgent = userAgent(product);
  return {};
}

Result<Device> BuildDevice() { return buildDevice(QX_TRY(ReadOrCreateDeviceUUID())); }

std::string OSVersion(std::string_view osRelease) {
  for (const std::string& line : text::Split(osRelease, "\n")) {
    if (!line.starts_with("VERSION_ID")) continue;
    // VERSION_ID="22.04" gives 22.04: the text after the first "=", without its quotes.
    std::string_view version = text::Trim(text::Cut(text::Cut(line, "=").After, "=").Before, "\"");
    if (version.empty()) break;
    // Cuts back to a whole component: 2023.10.20231101.1 has 18 bytes, its first 16 are
    // 2023.10.20231101, and the result is 2023.10.
    if (version.size() > kMaxOSVersionSize) version = text::CutLast(version.substr(0, kMaxOSVersionSize), ".").Before;
    return std::string(version);
  }
  return std::string(kUnknownOSVersion);
}

}  // namespace qx::device
