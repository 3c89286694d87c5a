#include "base/os/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/os/error.h"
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

Status linkUnnamed(const File& file, std::string_view path) {
  const std::string target(path);
  const std::string procPath = fmt::format("/proc/self/fd/{}", file.Descriptor());
  if (linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  if (errno == ENOENT && linkat(file.Descriptor(), "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0) {
    return {};
  }
  return SystemError("link", path);
}

}  // namespace

Result<PendingFile> PendingFile::Create(std::string_view directory) {
  if (text::Contains(directory, '\0')) return SystemError("open", directory, EINVAL);
  const std::string name = directory.empty() ? "." : std::string(directory);
  const int descriptor = open(name.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor >= 0) return PendingFile(File(descriptor, name), "");
  if (!unsupported(errno)) return SystemError("open", directory);
  // A writer that was killed left its named file, which may hold plaintext that was never authenticated.
  RemoveStaleTemps(name, kPrefix);
  File named = QX_TRY(CreateOwnTemp(name, kPrefix));
  std::string temporaryName = named.Name();
  return PendingFile(std::move(named), std::move(temporaryName));
}

PendingFile::PendingFile(PendingFile&& other) noexcept { *this = std::move(other); }

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this == &other) return *this;
  discard();
  file_ = std::move(other.file_);
  temporaryName_ = std::exchange(other.temporaryName_, "");
  return *this;
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
  if (!temporaryName_.empty()) Ignore(Remove(temporaryName_));
  temporaryName_.clear();
}

Status PendingFile::Link(std::string_view path, mode_t permissions) {
  if (text::Contains(path, '\0')) return SystemError("link", path, EINVAL);
  QX_TRY(file_.Chmod(permissions & 0777 & ~creationMask()));
  if (temporaryName_.empty()) return linkUnnamed(file_, path);
  // A hard link, unlike a plain rename, never replaces what is there. Where the file system has none (FAT, some FUSE
  // ones), a rename that is told not to replace does as well.
  const std::string target(path);
  if (link(temporaryName_.c_str(), target.c_str()) == 0) {
    discard();
    return {};
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return SystemError("link", path);
  if (renameat2(AT_FDCWD, temporaryName_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    return SystemError("rename", path);
  }
  temporaryName_.clear();
  return {};
}

}  // namespace qx::os
