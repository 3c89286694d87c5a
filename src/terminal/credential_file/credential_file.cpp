#include "terminal/credential_file/credential_file.h"

#include "base/os/file.h"
#include "base/os/path.h"
#include "base/task/event.h"

namespace qx::credential_file {
namespace {

// Opening waits for the reader. The thread takes no signals, so a reader that leaves early only fails the write.
Status deliver(const File& file) {
  os::File pipe = QX_TRY(os::File::Open(file.Path, O_WRONLY | O_NOFOLLOW));
  // Were the pipe swapped for a file in the meantime, the secret would land on disk.
  if (!QX_TRY(pipe.Stat()).IsNamedPipe()) return Fail("{} is no longer a named pipe", file.Path);
  return pipe.Write(file.Contents);
}

Status removePipe(const std::string& path) {
  const Status removed = os::Remove(path);
  if (removed.ok() || os::IsNotExist(removed.error())) return {};
  return Fail("clean up failed; an empty FIFO file was left behind: {}", removed.error().Message());
}

}  // namespace

Result<CleanUp> File::Init() const {
  if (const Result<os::FileInfo> existing = os::Stat(Path); existing.ok()) {
    if (!existing->IsNamedPipe()) {
      return Fail("file with path {} already exists, please remove it before proceeding", Path);
    }
    QX_TRY(os::Remove(Path));
  }
  QX_TRY(os::MkdirAll(path::Dir(Path), 0700));
  QX_TRY(os::Mkfifo(Path, FileMode == 0 ? 0600 : FileMode & 0777));
  task::Spawn([file = *this] { Ignore(deliver(file)); });
  return CleanUp([path = Path] { return removePipe(path); });
}

}  // namespace qx::credential_file
