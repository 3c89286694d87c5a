#include "core/safety/safety.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "base/os/path.h"

namespace qx::safety {
namespace {

// How often a waiter for a lock tries it again, at the most.
constexpr time::Duration kLockPoll = 50ms;

Error refusal(std::string_view path, const Error& reason) {
  return Fail("Can't continue. We can't safely access {} because {}", Quote(path), reason);
}

// The status of a path that is ours and no link.
Result<os::FileInfo> statOwn(std::string_view path) {
  const os::FileInfo info = QX_TRY(os::Lstat(path));
  if (info.IsSymlink()) {
    return refusal(path, Fail("it's a symbolic link. Replace the linked file with the original file and try again."));
  }
  if (info.Owner != getuid()) {
    return refusal(path, Fail("it's not owned by the current user. Change the owner or logged in user and try again."));
  }
  return info;
}

Error notRegular(std::string_view path) {
  return refusal(path, Fail("it's not a regular file. Remove it and try again."));
}

// Without following a link or waiting for a pipe's other end: a named pipe of the right owner and mode would hold
// every later command in its open.
Result<os::File> openRegular(std::string_view path, int flags, mode_t mode) {
  Result<os::File> file = os::OpenRegular(path, flags, mode);
  if (!file && file.error().Is(os::ErrNotRegular)) return notRegular(path);
  return file;
}

Status permitted(std::string_view path, const os::FileInfo& info) {
  const mode_t required = info.IsDir() ? kDirMode : kFileMode;
  if (info.Permissions() == required) return {};
  return refusal(path, Fail("{}. Change its permissions to {:o} and try again.", ErrPermissionsTooBroad, required));
}

// The owner-only check of a file, which refuses a pipe or a folder before its mode: made owner-only as the user would
// be told, it would only be refused again.
Status checkFile(std::string_view path) {
  const os::FileInfo info = QX_TRY(statOwn(path));
  if (!info.IsRegular()) return notRegular(path);
  return permitted(path, info);
}

Status checkUnlessMissing(std::string_view path) {
  const Status checked = checkFile(path);
  return !checked && os::IsNotExist(checked.error()) ? Status() : checked;
}

// Once its path has passed the checks; a link or a pipe put there since then is refused all the same.
Result<std::string> readChecked(std::string_view path, size_t maxSize) {
  os::File file = QX_TRY(openRegular(path, O_RDONLY, 0));
  return io::ReadAtMost(file, maxSize, path, QX_TRY(file.Stat()).Size);
}

}  // namespace

Status AssertOnlyCurrentUserCanReadWrite(std::string_view path) { return permitted(path, QX_TRY(statOwn(path))); }

Status AssertOnlyCurrentUserCanWrite(std::string_view path) {
  const os::FileInfo info = QX_TRY(statOwn(path));
  if ((info.Permissions() & (S_IWUSR | S_IWGRP | S_IWOTH)) == S_IWUSR) return {};
  return refusal(path, Fail("{}. Delete the file and try again", ErrPermissionsTooBroad));
}

Result<os::File> OpenFile(std::string_view path, int flags, mode_t mode) {
  QX_TRY(checkUnlessMissing(path));
  // A link could have been put there since the check.
  return openRegular(path, flags, mode);
}

Result<std::string> ReadFile(std::string_view path, size_t maxSize) {
  QX_TRY(checkFile(path));
  return readChecked(path, maxSize);
}

Result<std::string> ReadSharedFile(std::string_view path, size_t maxSize) {
  if (!QX_TRY(statOwn(path)).IsRegular()) return notRegular(path);
  return readChecked(path, maxSize);
}

Status WriteFile(std::string_view path, std::string_view content) {
  os::File file = QX_TRY(OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC));
  QX_TRY(file.Write(content));
  return file.Close();
}

Status OverwriteFile(std::string_view path, std::string_view content) {
  QX_TRY(checkUnlessMissing(path));
  return os::ReplaceFile(path, content, kFileMode);
}

Result<os::File> LockForUpdate(std::string_view path, time::Duration wait) {
  const std::string name = fmt::format("{}.lock", path);
  os::File lock = QX_TRY(OpenFile(name, O_RDWR | O_CREAT), "cannot open lock file {}", Quote(name));
  const time::Stopwatch waited;
  for (time::Duration pause = 1ms; !QX_TRY(lock.TryLock(), "cannot lock {}", Quote(name));
       pause = std::min(pause * 2, kLockPoll)) {
    if (waited.Elapsed() >= wait) {
      return Fail("cannot lock {}: another process has held it for {}. Try again once it has ended.", Quote(name),
                  time::FormatDuration(wait));
    }
    std::this_thread::sleep_for(pause);
  }
  return lock;
}

Result<os::File> CreateFile(std::string_view path, mode_t mode) {
  return os::File::Open(path, O_RDWR | O_CREAT | O_EXCL, mode);
}

Result<std::vector<DirEntry>> ReadDir(std::string_view path) {
  QX_TRY(AssertOnlyCurrentUserCanReadWrite(path));
  std::vector<std::string> names = QX_TRY(os::ReadDir(path));
  std::vector<DirEntry> entries;
  for (std::string& name : names) {
    // An entry that has gone meanwhile is listed all the same, as one that goes a moment later would be.
    const auto info = os::Lstat(path::Join(path, name));
    entries.push_back({std::move(name), info && info->IsDir()});
  }
  return entries;
}

Status MkdirAll(std::string_view path) {
  if (const Status made = os::MkdirAll(path, kDirMode); !made) {
    return Fail("cannot create directory {} and the parent directories: {}\n", Quote(path), made.error());
  }
  return AssertOnlyCurrentUserCanReadWrite(path);
}

Status DeleteFile(std::string_view path) {
  QX_TRY(AssertOnlyCurrentUserCanReadWrite(path));
  return os::RemoveDurably(path);
}

}  // namespace qx::safety
