#include "terminal/credential_file/credential_file.h"

#include <memory>
#include <mutex>

#include "base/os/file.h"
#include "base/os/path.h"
#include "base/task/event.h"

namespace qx::credential_file {
namespace {

constexpr time::Duration kLockPoll = 50ms;

// Opening waits for the reader. The thread takes no signals, so a reader that leaves early only fails the write.
Status deliver(const File& file) {
  os::File pipe = QX_TRY(os::File::Open(file.Path, O_WRONLY | O_NOFOLLOW));
  // Were the pipe swapped for a file in the meantime, the secret would land on disk.
  if (!QX_TRY(pipe.Stat()).IsNamedPipe()) return Fail("{} is no longer a named pipe", file.Path);
  return pipe.Write(file.Contents);
}

bool sameFile(const os::FileInfo& a, const os::FileInfo& b) { return a.Device == b.Device && a.Inode == b.Inode; }

std::string lockPath(const std::string& path) { return path::Join(path::Dir(path), "." + path::Base(path) + ".lock"); }

// The lock file is removed by its holder, so one that a waiter opened may be gone by the time it is locked.
Result<os::File> lock(const File& file) {
  const std::string path = lockPath(file.Path);
  const time::Stopwatch waited;
  while (true) {
    os::File lock = QX_TRY(os::File::Open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK));
    const os::FileInfo held = QX_TRY(lock.Stat());
    if (!held.IsRegular()) return Fail("{} is not a regular file", path);
    if (QX_TRY(lock.TryLock())) {
      const Result<os::FileInfo> current = os::Lstat(path);
      if (current.ok() && sameFile(*current, held)) return lock;
      continue;
    }
    if (waited.Elapsed() >= file.LockWait) {
      return Fail("another run is using the credential file {}; try again when it has ended", file.Path);
    }
    QX_TRY(task::Context().Sleep(kLockPoll));
  }
}

// What a run holds until its clean-up.
struct Held {
  std::string Path;
  os::FileInfo Pipe;
  os::File Lock;
  std::mutex Mutex;
  bool Done = false;
};

// Removes only our own pipe: the path may hold another run's by now.
Status release(Held& held) {
  const std::lock_guard guard(held.Mutex);
  if (std::exchange(held.Done, true)) return {};
  Status removed;
  if (const Result<os::FileInfo> current = os::Lstat(held.Path); current.ok() && sameFile(*current, held.Pipe)) {
    removed = os::Remove(held.Path);
    if (!removed.ok() && os::IsNotExist(removed.error())) removed = {};
  }
  Ignore(os::Remove(lockPath(held.Path)));
  Ignore(held.Lock.Close());
  if (!removed.ok()) {
    return Fail("clean up failed; an empty FIFO file was left behind: {}", removed.error().Message());
  }
  return {};
}

}  // namespace

Result<CleanUp> File::Init() const {
  if (const Result<os::FileInfo> existing = os::Stat(Path); existing.ok() && !existing->IsNamedPipe()) {
    return Fail("file with path {} already exists, please remove it before proceeding", Path);
  }
  QX_TRY(os::MkdirAll(path::Dir(Path), 0700));
  auto held = std::make_shared<Held>();
  held->Path = Path;
  held->Lock = QX_TRY(lock(*this));
  // Under the lock, a pipe at the path is one that a killed run left behind.
  if (const Result<os::FileInfo> existing = os::Stat(Path); existing.ok()) {
    if (!existing->IsNamedPipe()) {
      Ignore(release(*held));
      return Fail("file with path {} already exists, please remove it before proceeding", Path);
    }
    if (const Status removed = os::Remove(Path); !removed.ok()) {
      Ignore(release(*held));
      return removed.error();
    }
  }
  if (const Status made = os::Mkfifo(Path, FileMode == 0 ? 0600 : FileMode & 0777); !made.ok()) {
    Ignore(release(*held));
    return made.error();
  }
  const Result<os::FileInfo> made = os::Lstat(Path);
  if (!made.ok()) {
    Ignore(release(*held));
    return made.error();
  }
  held->Pipe = *made;
  task::Spawn([file = *this] { Ignore(deliver(file)); });
  return CleanUp([held] { return release(*held); });
}

}  // namespace qx::credential_file
