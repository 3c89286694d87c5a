#include "state/sessionfile/sessionfile.h"

#include <unistd.h>

#include "base/json/record.h"
#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/text/strings.h"
#include "core/safety/safety.h"
#include "core/settings/settings.h"
#include "records/model/session.h"
#include "security/crypto/primitives.h"
#include "security/crypto/symmetric_key.h"
#include "security/random/random.h"

namespace qx::sessionfile {
namespace {

constexpr time::Duration kLifetime = 30min;
constexpr size_t kSaltSize = 32;
constexpr std::string_view kUnreadable = "could not read session data correctly; sign in to create a new session";
constexpr std::string_view kNoAccount = "invalid session: account ID is not present";

struct EncryptedSessionFile {
  std::optional<crypto::JweB> JWE;
  std::string Shorthand;
  std::string KDFSalt;

  static void Describe(auto& self, auto& field) {
    field("jwe", self.JWE);
    field("shorthand", self.Shorthand);
    field("kdf_salt", self.KDFSalt, json::kBase64 | json::kOmitEmpty);
  }
};

Result<std::string> filePathFromID(std::string_view id) {
  if (text::Contains(id, '/')) return Fail("invalid session file ID {}", Quote(id));
  return path::Join(QX_TRY(GetSessionDir()), fmt::format(".{}", id));
}

std::string systemAuthSessionFileID(std::string_view userUUID) { return fmt::format("{}.session", userUUID); }

// 16 bytes under the label "A256GCM": the files say so.
crypto::SymmetricKey systemAuthSessionEncryptionKey(std::string_view keyMaterial, std::string_view salt) {
  return crypto::ImportRawSymmetricKey(crypto::HKDF(keyMaterial, salt, settings::kSessionFileKeyLabel, 16),
                                       "session_encryption_key");
}

Status writeSessionFile(std::string_view id, const model::Session& session, const crypto::SymmetricKey& key,
                        std::string_view shorthand, std::string salt) {
  const auto plaintext = crypto::SecretBytes::Take(QX_TRY(session.MarshalJSON()));
  crypto::JweB message = QX_TRY(key.EncryptV1(plaintext));
  const EncryptedSessionFile file = {std::move(message), std::string(shorthand), std::move(salt)};
  // Replaced whole, because parallel commands read it while one of them renews the session.
  return safety::OverwriteFile(QX_TRY(filePathFromID(id)), json::Encode(file));
}

Result<EncryptedSessionFile> parseFile(const std::string& path) {
  const Result<std::string> text = safety::ReadFile(path, kMaxFileSize);
  if (!text) return os::IsNotExist(text.error()) ? Fail("session file not found") : text.error();
  EncryptedSessionFile file = QX_TRY(json::Decode<EncryptedSessionFile>(*text), "{}", kUnreadable);
  if (!file.JWE) return Fail("{}", kUnreadable);
  return file;
}

// Reads an unexpired file, which starts its lifetime anew.
Result<EncryptedSessionFile> useFile(std::string_view id) {
  const std::string path = QX_TRY(filePathFromID(id));
  EncryptedSessionFile file = QX_TRY(parseFile(path));
  if (QX_TRY(SessionFile{path}.Expired())) return Fail("session expired, sign in to create a new session");
  // Not synced, so that a warm command waits on no disk: a power cut that loses it only ends the session sooner.
  QX_TRY(os::SetModTime(path, time::Time::Now()), "Unable to update timestamp for session file {}", path);
  return file;
}

Result<std::shared_ptr<model::Session>> toSession(const EncryptedSessionFile& file, const crypto::SymmetricKey& key) {
  const auto plaintext =
      crypto::SecretBytes::Take(QX_TRY(key.DecryptV1(*file.JWE), "failed to DecryptV1 the encryptedSessionFile"));
  auto session = std::make_shared<model::Session>();
  QX_TRY(session->UnmarshalJSON(plaintext));
  return session;
}

}  // namespace

Result<std::string> GetSessionDir() {
  std::string directory = path::Join(os::TempDir(), fmt::format("com.drummalin.qx.{}", getuid()));
  const Status made = safety::MkdirAll(directory);
  if (!made && !made.error().Is(safety::ErrPermissionsTooBroad)) return made.error();
  if (!made) QX_TRY(os::Chmod(directory, safety::kDirMode));
  return directory;
}

Status WriteSessionKeySessionToFile(const crypto::SymmetricKey& key, const model::Session& session,
                                    std::string_view shorthand) {
  return writeSessionFile(key.KID, session, key, shorthand, "");
}

Result<std::shared_ptr<model::Session>> ReadSessionKeySession(const crypto::SymmetricKey& key) {
  const EncryptedSessionFile file = QX_TRY(useFile(key.KID));
  std::shared_ptr<model::Session> session = QX_TRY(toSession(file, key));
  if (session->AccountUUID.empty()) return Fail("{}", kNoAccount);
  return session;
}

// Durably, as a session that was signed out must not come back after a power cut.
Status DeleteSessionFile(const crypto::SymmetricKey& key) { return os::RemoveDurably(QX_TRY(filePathFromID(key.KID))); }

Result<std::string> GetAccountShorthandForSessionKey(const crypto::SymmetricKey& key) {
  const std::string path = QX_TRY(filePathFromID(key.KID));
  return QX_TRY(parseFile(path)).Shorthand;
}

Status WriteSystemAuthSessionToFile(std::string_view userUUID, const model::Session& session,
                                    std::string_view keyMaterial) {
  const std::string salt = random::NBytes(kSaltSize);
  return writeSessionFile(systemAuthSessionFileID(userUUID), session, systemAuthSessionEncryptionKey(keyMaterial, salt),
                          "", salt);
}

Result<std::shared_ptr<model::Session>> ReadSystemAuthSession(std::string_view userUUID, std::string_view keyMaterial) {
  const EncryptedSessionFile file = QX_TRY(useFile(systemAuthSessionFileID(userUUID)));
  std::shared_ptr<model::Session> session =
      QX_TRY(toSession(file, systemAuthSessionEncryptionKey(keyMaterial, file.KDFSalt)));
  if (session->AccountUUID.empty()) return Fail("{}. Sign in again to start a new session", kNoAccount);
  return session;
}

Result<bool> SessionFile::Expired() const {
  const os::FileInfo info = QX_TRY(os::Stat(Path), "Unable to determine session status");
  return time::Time::Now() - info.ModTime > kLifetime;
}

Status SessionFile::Remove() const {
  const Status removed = os::RemoveDurably(Path);
  return removed || os::IsNotExist(removed.error()) ? Status() : removed;
}

Result<std::vector<SessionFile>> GetSessionFilesFromDisk() {
  const std::string directory = QX_TRY(GetSessionDir());
  const std::vector<safety::DirEntry> entries = QX_TRY(safety::ReadDir(directory));
  std::vector<SessionFile> files;
  for (const safety::DirEntry& entry : entries) {
    if (entry.IsDir) continue;
    std::string path = path::Join(directory, entry.Name);
    if (const auto file = parseFile(path)) files.push_back({std::move(path), file->Shorthand});
  }
  return files;
}

bool HasActiveSessionFileForAccount(std::string_view shorthand) {
  for (const SessionFile& file : GetSessionFilesFromDisk().value_or({})) {
    if (file.Shorthand == shorthand && !file.Expired().value_or(true)) return true;
  }
  return false;
}

Status DeleteExpiredSessionFiles() {
  for (const SessionFile& file : GetSessionFilesFromDisk().value_or({})) {
    if (file.Expired().value_or(false)) QX_TRY(file.Remove());
  }
  return {};
}

Status DeleteAllSessionFiles() {
  for (const SessionFile& file : GetSessionFilesFromDisk().value_or({})) QX_TRY(file.Remove());
  return {};
}

Status DeleteSessionFilesForAccount(std::string_view shorthand) {
  for (const SessionFile& file : GetSessionFilesFromDisk().value_or({})) {
    if (file.Shorthand == shorthand) QX_TRY(file.Remove());
  }
  return {};
}

}  // namespace qx::sessionfile
