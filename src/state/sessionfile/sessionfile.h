#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

namespace qx::crypto {
struct SymmetricKey;
}
namespace qx::model {
class Session;
}

// Sessions that outlive their command, encrypted in the session directory. A file expires 30 minutes after it was last
// read or written. Nothing is locked: other commands and the daemon may replace or remove a file at any time.
namespace qx::sessionfile {

// What a file of the session directory may hold; a session file takes about 600 bytes. Another file there, however
// large, costs no more than this to look at.
inline constexpr size_t kMaxFileSize = 1 << 20;

// The user's owner-only directory under $TMPDIR, created when missing.
Result<std::string> GetSessionDir();

// Saved sign-ins and service accounts. The key's ID names the file.
Status WriteSessionKeySessionToFile(const crypto::SymmetricKey& key, const model::Session& session,
                                    std::string_view shorthand);
Result<std::shared_ptr<model::Session>> ReadSessionKeySession(const crypto::SymmetricKey& key);
Status DeleteSessionFile(const crypto::SymmetricKey& key);  // fails when there is none

// Works for an expired file too, and does not count as a use.
Result<std::string> GetAccountShorthandForSessionKey(const crypto::SymmetricKey& key);

// Sessions of the desktop app, under a key derived from the key material that it hands over.
Status WriteSystemAuthSessionToFile(std::string_view userUUID, const model::Session& session,
                                    std::string_view keyMaterial);
Result<std::shared_ptr<model::Session>> ReadSystemAuthSession(std::string_view userUUID, std::string_view keyMaterial);

// What can be known of a session file without its key.
struct SessionFile {
  std::string Path;
  std::string Shorthand;  // empty unless it is a saved sign-in

  Result<bool> Expired() const;
  Status Remove() const;  // one that is already gone counts as removed
};

// In name order, without the directory's other files.
Result<std::vector<SessionFile>> GetSessionFilesFromDisk();

// For these, a directory that cannot be listed is empty.
bool HasActiveSessionFileForAccount(std::string_view shorthand);
Status DeleteExpiredSessionFiles();
Status DeleteAllSessionFiles();
Status DeleteSessionFilesForAccount(std::string_view shorthand);  // expired or not

}  // namespace qx::sessionfile
