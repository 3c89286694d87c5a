#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/os/file.h"
#include "base/result/result.h"
#include "base/time/time.h"

// Access to the files that qx keeps for itself, so that no other local user can plant, read or swap them. A missing
// path gives the system's error (os::IsNotExist), except where a file is about to be made.
namespace qx::safety {

inline constexpr mode_t kDirMode = 0700;
inline constexpr mode_t kFileMode = 0600;

inline constexpr Sentinel ErrPermissionsTooBroad{"its permissions are too broad"};

// The owner-only check: no symbolic link, ours, and exactly kDirMode or kFileMode. Parents are not checked. The files
// below are opened without waiting, and must be regular files: a named pipe, say, is refused.
Status AssertOnlyCurrentUserCanReadWrite(std::string_view path);

// The same, but others may read.
Status AssertOnlyCurrentUserCanWrite(std::string_view path);

// A file of more than maxSize bytes is an error, whose cause is io::ErrTooLarge.
Result<std::string> ReadFile(std::string_view path, size_t maxSize = SIZE_MAX);

// The same for a file of ours that others may read, such as a script that the user's shell sources: no link, ours and a
// regular file, but its permissions are the user's choice.
Result<std::string> ReadSharedFile(std::string_view path, size_t maxSize);

// Rewrites the file in place.
Status WriteFile(std::string_view path, std::string_view content);

// Replaces the file as a whole: readers see the old content or the new.
Status OverwriteFile(std::string_view path, std::string_view content);

Result<os::File> OpenFile(std::string_view path, int flags, mode_t mode = kFileMode);

// How long a command waits for a lock that another process holds, such as one that was stopped, before it fails.
inline constexpr time::Duration kLockWait = 10s;

// Holds an exclusive advisory lock for a read-modify-write of a file that is replaced whole, and so cannot carry the
// lock itself: it is taken on "<path>.lock", and held until the returned file is closed. Read the file once it is held.
// Fails, naming the lock file, when it is not free within the wait.
Result<os::File> LockForUpdate(std::string_view path, time::Duration wait = kLockWait);

// A new file, open for reading and writing. Fails when the path exists (os::IsExist).
Result<os::File> CreateFile(std::string_view path, mode_t mode);

struct DirEntry {
  std::string Name;
  bool IsDir = false;
};

// Sorted by name.
Result<std::vector<DirEntry>> ReadDir(std::string_view path);

// Each directory made is synced into its parent, and a removal is followed by a sync of its directory, so that both
// outlast a power cut.
Status MkdirAll(std::string_view path);
Status DeleteFile(std::string_view path);

}  // namespace qx::safety
