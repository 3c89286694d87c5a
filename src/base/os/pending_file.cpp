#include "base/os/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/os/error.h"
#include "base/os/path.h"
#include "base/text/strings.h"

namespace qx::os {
namespace {

constexpr std::string_view kPrefix = ".qx-partial-";

// Whether the call failed only because this kind of file system has no unnamed files.
bool unsupported(int code) { return code == EOPNOTSUPP || code == EISDIR || code == EINVAL; }

// There is no call that only reads the mask, and setting it to read it back would race with other threads.
mode_t creationMask() {
  const Result<std::string> status = ReadFile("/proc/self/status");
  if (status) {
    for (std::string_view line : text::Split(*status, "\n")) {
      if (!line.starts_with("Umask:")) continue;
      line.remove_prefix(6);
      return static_cast<mode_t>(std::strtoul(std::string(text::Trim(line, " \t")).c_str(), nullptr, 8)) & 0777;
    }
  }
  return 022;
}

// An unnamed file, or nothing where the file system has none. It is locked as a named one is, as it may get a name
// before it is renamed into place.
Result<std::optional<File>> openUnnamed(const std::string& directory, std::string name) {
  // A writer that was killed left its named file, which may hold plaintext that was never authenticated. Even where
  // files start unnamed, one that replaces a file is named for a moment before its rename.
  RemoveStaleTemps(directory, kPrefix);
  const int descriptor = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    if (!unsupported(errno)) return SystemError("open", directory);
    return std::nullopt;
  }
  File file(descriptor, std::move(name));
  QX_TRY(LockOwnTemp(file));
  return file;
}

}  // namespace

PendingFile::PendingFile(File file, std::string temporaryName)
    : file_(std::move(file)), temporaryName_(std::move(temporaryName)) {
  if (!temporaryName_.empty()) removal_ = OnEndingSignal::Remove(temporaryName_);
}

Result<PendingFile> PendingFile::Create(std::string_view target) {
  if (text::Contains(target, '\0')) return SystemError("open", target, EINVAL);
  const std::string directory = path::Dir(target);
  if (std::optional<File> unnamed = QX_TRY(openUnnamed(directory, std::string(target)))) {
    return PendingFile(*std::move(unnamed), "");
  }
  File named = QX_TRY(CreateOwnTemp(directory, kPrefix));
  std::string temporaryName = named.Name();
  return PendingFile(std::move(named), std::move(temporaryName));
}

PendingFile::PendingFile(PendingFile&& other) noexcept { *this = std::move(other); }

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this == &other) return *this;
  discard();
  file_ = std::move(other.file_);
  temporaryName_ = std::exchange(other.temporaryName_, "");
  removal_ = std::move(other.removal_);
  return *this;
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
  if (!temporaryName_.empty()) Ignore(Remove(temporaryName_));
  temporaryName_.clear();
  removal_.Disarm();
}

Status PendingFile::Link(std::string_view path, mode_t permissions) {
  if (text::Contains(path, '\0')) return SystemError("link", path, EINVAL);
  QX_TRY(file_.Chmod(permissions & 0777 & ~creationMask()));
  // Named for the file that it is to be: a temporary's name means nothing to the user.
  QX_TRY(file_.Sync(), "could not write to file at {}", path);
  if (temporaryName_.empty()) {
    QX_TRY(LinkUnnamed(file_, path));
    // Synced unnamed, the inode kept a link count of 0, which a file system without a journal would keep after a
    // power cut, and the name would point at a freed inode. The content went first, so that no cut names a part.
    QX_TRY(file_.Sync(), "{} is in place, but may not outlast a power cut", Quote(path));
    return synced(path);
  }
  // A hard link, unlike a plain rename, never replaces what is there. Where the file system has none (FAT, some FUSE
  // ones), a rename that is told not to replace does as well.
  const std::string target(path);
  if (link(temporaryName_.c_str(), target.c_str()) == 0) {
    discard();
    return synced(path);
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return SystemError("link", path);
  if (renameat2(AT_FDCWD, temporaryName_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    return SystemError("rename", path);
  }
  temporaryName_.clear();
  removal_.Disarm();
  return synced(path);
}

Status PendingFile::Replace(std::string_view path, mode_t permissions) {
  if (text::Contains(path, '\0')) return SystemError("rename", path, EINVAL);
  QX_TRY(file_.Chmod(permissions & 0777 & ~creationMask()));
  // A rename replaces in one step, but only from a name: an unnamed file gets one beside the target first, but not
  // where that name could be neither renamed nor removed.
  if (temporaryName_.empty() && KeepsEntries(path::Dir(path))) return SystemError("rename", path, EPERM);
  for (int attempt = 0; temporaryName_.empty(); ++attempt) {
    std::string name = QX_TRY(OwnTempName(path::Dir(path), kPrefix));
    removal_ = OnEndingSignal::Remove(name);
    const Status linked = LinkUnnamed(file_, name);
    if (linked) {
      temporaryName_ = std::move(name);
    } else if (!IsExist(linked.error()) || attempt == 100) {
      removal_.Disarm();
      return linked;
    }
  }
  // Once named, so that the link count reaches the disk with the content, before the rename does.
  QX_TRY(file_.Sync(), "could not write to file at {}", path);
  QX_TRY(Rename(temporaryName_, path));
  temporaryName_.clear();
  removal_.Disarm();
  return synced(path);
}

Status PendingFile::synced(std::string_view path) {
  QX_TRY(SyncDirectory(path::Dir(path)), "{} is in place, but may not outlast a power cut", Quote(path));
  return {};
}

Result<File> CreateScratchFile(std::string_view directory) {
  if (text::Contains(directory, '\0')) return SystemError("open", directory, EINVAL);
  const std::string name = directory.empty() ? "." : std::string(directory);
  if (std::optional<File> unnamed = QX_TRY(openUnnamed(name, name))) return *std::move(unnamed);
  File named = QX_TRY(CreateOwnTemp(name, kPrefix));
  QX_TRY(Remove(named.Name()));
  return File(named.Release(), name);
}

}  // namespace qx::os
