#include "state/sessionconfig/sessionconfig.h"

#include "base/encoding/encoding.h"
#include "base/json/record.h"
#include "base/os/path.h"
#include "base/text/strings.h"
#include "core/procinfo/procinfo.h"
#include "core/safety/safety.h"
#include "security/crypto/primitives.h"
#include "state/sessionfile/sessionfile.h"

namespace qx::sessionconfig {
namespace {

struct SessionConfig {
  std::string LatestSigninUserUUID;

  static void Describe(auto& self, auto& field) { field("latest_signin", self.LatestSigninUserUUID); }
};

std::string littleEndian(uint64_t number, size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>(number >> 8 * i);
  return bytes;
}

// The start time keeps a new terminal from inheriting the choices of an old one with the same process ID.
Result<std::string> sessionIdentifier() {
  const procinfo::ProcessInfo anchor = QX_TRY(procinfo::CurrentSessionInfo());
  const std::string digest = crypto::SHA256(littleEndian(anchor.PID, 4) + littleEndian(anchor.StartTime.Unix(), 8));
  return base64::RawURLEncode(digest).substr(0, 16);
}

Result<std::string> sessionConfigFilePath() {
  const Result<std::string> directory = sessionfile::GetSessionDir();
  if (!directory) return Fail("getting dir: {}", directory.error().Message());
  const std::string identifier = QX_TRY(sessionIdentifier());
  return path::Join(*directory, fmt::format(".{}.terminal_session", identifier));
}

Result<std::string> pluginDefaultFilePath(std::string_view name) {
  if (text::Contains(name, '/')) return Fail("invalid plugin profile name {}", Quote(name));
  const std::string terminalFile = QX_TRY(sessionConfigFilePath());
  return fmt::format("{}.{}", terminalFile, name);
}

}  // namespace

Status SetLatestSigninUser(std::string_view userUUID) {
  const std::string path = QX_TRY(sessionConfigFilePath());
  // Replaced whole: a parallel command that found it empty would fall back on another terminal's account.
  return safety::OverwriteFile(path, json::Encode(SessionConfig{std::string(userUUID)}));
}

Result<std::string> GetLatestSigninUser() {
  const std::string path = QX_TRY(sessionConfigFilePath());
  const std::string text = QX_TRY(safety::ReadFile(path, sessionfile::kMaxFileSize));
  return QX_TRY(json::Decode<SessionConfig>(text)).LatestSigninUserUUID;
}

Status WritePluginProfile(std::string_view profile, std::string_view name) {
  return safety::OverwriteFile(QX_TRY(pluginDefaultFilePath(name)), profile);
}

Result<std::string> ReadPluginProfile(std::string_view name) {
  return safety::ReadFile(QX_TRY(pluginDefaultFilePath(name)), sessionfile::kMaxFileSize);
}

Status ClearPluginDefaultItem(std::string_view name) { return safety::DeleteFile(QX_TRY(pluginDefaultFilePath(name))); }

}  // namespace qx::sessionconfig
