#include "state/daemon/pid_file.h"

#include <unistd.h>

#include "base/os/env.h"
#include "base/os/path.h"
#include "state/sessionfile/sessionfile.h"

namespace qx::daemon {

Result<std::string> PIDFile::Path() {
  std::string directory = os::Getenv("XDG_RUNTIME_DIR");
  if (directory.empty()) directory = QX_TRY(sessionfile::GetSessionDir());
  return path::Join(directory, "qx-daemon.pid");
}

Result<bool> PIDFile::IsHeld() {
  os::File file = QX_TRY(open());
  return !QX_TRY(file.TryLock());
}

Result<std::optional<PIDFile>> PIDFile::Acquire() {
  while (true) {
    PIDFile candidate(QX_TRY(open()));
    if (!QX_TRY(candidate.file_.TryLock())) return std::nullopt;
    // A leaving daemon may have removed the file since we opened it, and a lock on that would exclude nobody.
    if (!candidate.isAtItsPath()) continue;

    const std::string id = std::to_string(getpid());
    QX_TRY(candidate.file_.Write(id));
    QX_TRY(candidate.file_.Truncate(std::ssize(id)));
    return candidate;
  }
}

Status PIDFile::Remove() {
  if (isAtItsPath()) QX_TRY(os::Remove(file_.Name()), "Couldn't remove PID file");
  return file_.Close();
}

Result<os::File> PIDFile::open() { return os::OpenRegular(QX_TRY(Path()), O_RDWR | O_CREAT); }

bool PIDFile::isAtItsPath() const {
  const Result<os::FileInfo> opened = file_.Stat();
  const Result<os::FileInfo> named = os::Stat(file_.Name());
  return opened && named && opened->Device == named->Device && opened->Inode == named->Inode;
}

}  // namespace qx::daemon
