#include "base/os/file.h"

#include <dirent.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/os/ending_signal.h"
#include "base/os/env.h"
#include "base/os/path.h"
#include "base/os/random.h"
#include "base/result/cleanup.h"
#include "base/text/strings.h"

namespace qx::os {
namespace {

// How soon a wait notices that its context was cancelled.
constexpr time::Duration kCancelCheck = 20ms;

constexpr std::string_view kTempInfix = ".tmp-";
constexpr size_t kTempRandomSize = 6;
// Far longer than a write takes, so that a temporary this old has lost its writer, whatever its name says.
constexpr time::Duration kStaleTempAge = 1h;
// Far longer than a writer takes from making its temporary to locking it.
constexpr time::Duration kUnlockedTempGrace = 1min;

// Makes a system call, again if a signal interrupts it. A negative result is a failure.
Result<ssize_t> call(std::string_view operation, std::string_view name, const auto& function) {
  while (true) {
    const ssize_t result = function();
    if (result >= 0) return result;
    if (errno != EINTR) return SystemError(operation, name);
  }
}

Result<ssize_t> callOnPath(std::string_view operation, std::string_view path, const auto& function) {
  if (text::Contains(path, '\0')) return SystemError(operation, path, EINVAL);
  const std::string terminated(path);
  return call(operation, path, [&] { return function(terminated.c_str()); });
}

Status statusOf(const Result<ssize_t>& result) { return result ? Status() : result.error(); }

FileInfo infoOf(const struct stat& status) {
  return {.Mode = status.st_mode,
          .Owner = status.st_uid,
          .Group = status.st_gid,
          .Size = status.st_size,
          .ModTime = time::Time::FromUnix(status.st_mtim.tv_sec, status.st_mtim.tv_nsec),
          .Device = status.st_dev,
          .Inode = status.st_ino};
}

int lockOperation(File::LockKind kind) { return kind == File::LockKind::kShared ? LOCK_SH : LOCK_EX; }

std::string tempTemplate(std::string_view directory, std::string_view prefix) {
  return path::Join(directory, std::string(prefix) + "XXXXXX");
}

}  // namespace

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this == &other) return *this;
  Ignore(Close());
  descriptor_ = other.Release();
  name_ = std::move(other.name_);
  context_ = std::move(other.context_);
  return *this;
}

File::~File() { Ignore(Close()); }

Result<File> File::Open(std::string_view path, int flags, mode_t mode) {
  const auto open = [&](const char* name) { return ::open(name, flags | O_CLOEXEC | O_NOCTTY, mode); };
  return File(static_cast<int>(QX_TRY(callOnPath("open", path, open))), std::string(path));
}

bool File::IsTerminal() const { return isatty(descriptor_) == 1; }

std::optional<int> File::Columns() const {
  winsize size{};
  if (ioctl(descriptor_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

Result<size_t> File::Read(std::span<char> buffer) {
  for (bool wait = context_.CanEnd();; wait = true) {
    if (wait) QX_TRY(Await(POLLIN));
    const Result<ssize_t> count = call("read", name_, [&] { return read(descriptor_, buffer.data(), buffer.size()); });
    if (count) return static_cast<size_t>(*count);
    if (!HasCode(count.error(), EAGAIN)) return count.error();
  }
}

Status File::Write(std::string_view bytes) {
  bool maybeSocket = true;
  const auto writeSome = [&] {
    if (maybeSocket) {
      const ssize_t count = send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (count >= 0 || errno != ENOTSOCK) return count;
      maybeSocket = false;
    }
    return write(descriptor_, bytes.data(), bytes.size());
  };
  while (!bytes.empty()) {
    const Result<ssize_t> count = call("write", name_, writeSome);
    if (count) {
      bytes.remove_prefix(*count);
    } else if (HasCode(count.error(), EAGAIN)) {
      QX_TRY(Await(POLLOUT));
    } else {
      return count.error();
    }
  }
  return {};
}

Status File::Await(short events) const {
  if (!IsOpen()) return SystemError("poll", name_, EBADF);
  pollfd watched{.fd = descriptor_, .events = events};
  while (true) {
    QX_TRY(context_.Check());
    const time::Duration slice = std::min(context_.Remaining().value_or(kCancelCheck), kCancelCheck);
    const int timeout = context_.CanEnd() ? static_cast<int>(slice / 1ms) + 1 : -1;
    if (QX_TRY(call("poll", name_, [&] { return poll(&watched, 1, timeout); })) > 0) return {};
  }
}

Result<FileInfo> File::Stat() const {
  struct stat status {};
  QX_TRY(call("stat", name_, [&] { return fstat(descriptor_, &status); }));
  return infoOf(status);
}

Status File::Chmod(mode_t mode) {
  return statusOf(call("chmod", name_, [&] { return fchmod(descriptor_, mode); }));
}

Status File::Truncate(int64_t size) {
  return statusOf(call("truncate", name_, [&] { return ftruncate(descriptor_, size); }));
}

Status File::Seek(int64_t offset) {
  return statusOf(call("seek", name_, [&] { return lseek(descriptor_, offset, SEEK_SET); }));
}

Status File::Sync() {
  return statusOf(call("sync", name_, [&] { return fsync(descriptor_); }));
}

Status File::Lock(LockKind kind) {
  return statusOf(call("flock", name_, [&] { return flock(descriptor_, lockOperation(kind)); }));
}

Result<bool> File::TryLock(LockKind kind) {
  const Result<ssize_t> locked =
      call("flock", name_, [&] { return flock(descriptor_, lockOperation(kind) | LOCK_NB); });
  if (!locked && !HasCode(locked.error(), EWOULDBLOCK)) return locked.error();
  return locked.ok();
}

Status File::Unlock() {
  return statusOf(call("flock", name_, [&] { return flock(descriptor_, LOCK_UN); }));
}

Status File::Close() {
  if (IsOpen() && close(Release()) != 0 && errno != EINTR) return SystemError("close", name_);
  return {};
}

// Never destroyed, so that they stay open for whatever runs last.
File& Stdin() {
  static auto* file = new File(STDIN_FILENO, "/dev/stdin");
  return *file;
}

File& Stdout() {
  static auto* file = new File(STDOUT_FILENO, "/dev/stdout");
  return *file;
}

File& Stderr() {
  static auto* file = new File(STDERR_FILENO, "/dev/stderr");
  return *file;
}

Result<Pipe> MakePipe() {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) return SystemError("pipe");
  return Pipe{File(ends[0], "|0"), File(ends[1], "|1")};
}

Result<FileInfo> Stat(std::string_view path) {
  struct stat status {};
  QX_TRY(callOnPath("stat", path, [&](const char* name) { return stat(name, &status); }));
  return infoOf(status);
}

Result<FileInfo> Lstat(std::string_view path) {
  struct stat status {};
  QX_TRY(callOnPath("lstat", path, [&](const char* name) { return lstat(name, &status); }));
  return infoOf(status);
}

bool Exists(std::string_view path) { return Stat(path).ok(); }

Result<std::string> ReadFile(std::string_view path, size_t maxSize) {
  File file = QX_TRY(File::Open(path));
  return io::ReadAtMost(file, maxSize, path, QX_TRY(file.Stat()).Size);
}

Result<File> OpenRegular(std::string_view path, int flags, mode_t mode) {
  Result<File> opened = File::Open(path, flags | O_NOFOLLOW | O_NONBLOCK, mode);
  // What a directory, or a pipe that no one reads, gives to a writer.
  if (!opened && (HasCode(opened.error(), EISDIR) || HasCode(opened.error(), ENXIO))) {
    return Fail("open {}: {}", path, ErrNotRegular);
  }
  File file = QX_TRY(std::move(opened));
  if (!QX_TRY(file.Stat()).IsRegular()) return Fail("open {}: {}", path, ErrNotRegular);
  if ((flags & O_NONBLOCK) == 0) {
    const int status = static_cast<int>(QX_TRY(call("fcntl", path, [&] { return fcntl(file.Descriptor(), F_GETFL); })));
    QX_TRY(call("fcntl", path, [&] { return fcntl(file.Descriptor(), F_SETFL, status & ~O_NONBLOCK); }));
  }
  return file;
}

Status WriteFile(std::string_view path, std::string_view content, mode_t mode) {
  File file = QX_TRY(File::Open(path, O_WRONLY | O_CREAT | O_TRUNC, mode));
  QX_TRY(file.Write(content));
  return file.Close();
}

namespace {

// A temporary that no one can reach until it is complete: the file system keeps it unnamed. Nothing when the file
// system cannot.
std::optional<File> openUnnamed(std::string_view directory, std::string name, mode_t mode) {
  const auto open = [&](const char* path) { return ::open(path, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); };
  Result<ssize_t> descriptor = callOnPath("open", directory.empty() ? "." : directory, open);
  if (!descriptor) return std::nullopt;
  return File(static_cast<int>(*descriptor), std::move(name));
}

// The writer's process ID is part of the temporary name, so that a later writer can tell the temporaries of a writer
// that was killed from those of one that is still at work.
std::string tempPrefix(std::string_view path) {
  // The base name is cut so that the temporary name fits wherever the final one does.
  return fmt::format(".{}{}", path::Base(path).substr(0, 200), kTempInfix);
}

bool isRunning(pid_t process) { return kill(process, 0) == 0 || errno == EPERM; }

// The end of a temporary's name after its prefix: "<process ID>-<6 characters>", or the 6 characters alone from older
// versions, which name no writer.
bool parseWriter(std::string_view rest, std::optional<pid_t>& writer) {
  const auto random = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (rest.size() < kTempRandomSize || !std::all_of(rest.end() - kTempRandomSize, rest.end(), random)) return false;
  rest.remove_suffix(kTempRandomSize);
  writer.reset();
  if (rest.empty()) return true;
  if (!rest.ends_with('-')) return false;
  rest.remove_suffix(1);
  if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const Result<int64_t> process = text::ParseInt(rest);
  if (!process || *process <= 0 || *process > INT_MAX) return false;
  writer = static_cast<pid_t>(*process);
  return true;
}

// Whether the name is that of a temporary of ReplaceFile, for any file of the directory:
// ".<base name>.tmp-<process ID>-<6 characters>".
bool isReplaceTemp(std::string_view name, std::optional<pid_t>& writer) {
  const size_t infix = name.rfind(kTempInfix);
  if (!name.starts_with('.') || infix == std::string_view::npos || infix < 2) return false;
  return parseWriter(name.substr(infix + kTempInfix.size()), writer);
}

enum class TempKind { kFile, kDirectory };

// Removes what an earlier writer that was cut short left: an entry of the user's own, of the kind asked for, whose
// writer has ended. The lock says so, which its writer keeps for as long as it is open: a writer in another PID
// namespace, whose process ID means nothing here, keeps its own, and a dead writer's is taken though another process
// has its ID by now. Only where the file system has no locks does the process ID have to do. A name from an older
// version names no process: such a file is taken once it is older than any write takes, and such a directory is left
// alone, as a run may last for days. A live writer's temporary is never taken, whatever its age.
void removeIfStale(std::string_view directory, std::string_view name, std::optional<pid_t> writer, TempKind kind) {
  const std::string path = path::Join(directory, name);
  const Result<FileInfo> info = Lstat(path);
  if (!info || info->Owner != geteuid()) return;
  if (kind == TempKind::kFile ? !info->IsRegular() : !info->IsDir()) return;
  if (!writer && (kind == TempKind::kDirectory || time::Time::Now() - info->ModTime <= kStaleTempAge)) return;
  // Held while the entry goes.
  std::optional<bool> lockFree;
  Result<File> opened = File::Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (opened) {
    const Result<FileInfo> now = opened->Stat();
    if (!now || now->Device != info->Device || now->Inode != info->Inode) return;
    if (const Result<bool> taken = opened->TryLock()) lockFree = *taken;
  }
  if (lockFree == false) return;
  // A writer takes its lock a moment after it makes its entry, so a young one whose process runs may be in between.
  if (writer && isRunning(*writer) && (!lockFree || time::Time::Now() - info->ModTime <= kUnlockedTempGrace)) return;
  Ignore(kind == TempKind::kFile ? Remove(path) : RemoveAll(path));
}

// `parse` tells a temporary's name, and its writer, from any other.
void removeStaleTemps(std::string_view directory, const auto& parse, TempKind kind = TempKind::kFile) {
  for (const std::string& name : ReadDir(directory).value_or({})) {
    std::optional<pid_t> writer;
    if (parse(name, writer)) removeIfStale(directory, name, writer, kind);
  }
}

constexpr std::string_view kNameCharacters = "abcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

Status SyncDirectory(std::string_view directory) {
  File opened = QX_TRY(File::Open(directory.empty() ? "." : directory, O_RDONLY | O_DIRECTORY));
  const Status synced = opened.Sync();
  if (!synced && !HasCode(synced.error(), EINVAL)) return synced;
  return opened.Close();
}

bool KeepsEntries(std::string_view directory) {
  const Result<File> opened = File::Open(directory.empty() ? "." : directory, O_RDONLY | O_DIRECTORY);
  int flags = 0;
  // A file system without these attributes has no such directory.
  if (!opened || ioctl(opened->Descriptor(), FS_IOC_GETFLAGS, &flags) != 0) return false;
  return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

Status LockOwnTemp(File& file) {
  const Status locked = file.Lock();
  for (const int code : {ENOLCK, EOPNOTSUPP, ENOSYS, EINVAL}) {
    if (!locked && HasCode(locked.error(), code)) return {};
  }
  return locked;
}

Status ReplaceFile(std::string_view path, std::string_view content, mode_t mode) {
  const std::string directory = path::Dir(path);
  const std::string prefix = tempPrefix(path);
  removeStaleTemps(directory, isReplaceTemp);
  if (KeepsEntries(directory)) {
    return WithContext(Error(SystemError("rename", path, EPERM)), "cannot replace {}", Quote(path));
  }

  // An unnamed temporary goes by the file that it replaces, as a name it never had would mean nothing to the user.
  const auto what = [&](const File& file) {
    return file.Name() == path ? fmt::format("tempfile for {}", Quote(path))
                               : fmt::format("tempfile {}", Quote(file.Name()));
  };
  const auto fill = [&](File& file) -> Status {
    QX_TRY(file.Write(content), "cannot write data to {}", what(file));
    QX_TRY(file.Chmod(mode), "can't set filemode on {}", what(file));
    return {};
  };
  std::string name;
  OnEndingSignal removal;
  Cleanup discard([&] {
    if (!name.empty()) Ignore(Remove(name));
  });
  File file;
  if (std::optional<File> unnamed = openUnnamed(directory, std::string(path), mode)) {
    file = *std::move(unnamed);
    QX_TRY(LockOwnTemp(file));
    QX_TRY(fill(file));
    std::string candidate;
    Status linked;
    for (int attempt = 0; attempt < 100; ++attempt) {
      candidate = QX_TRY(OwnTempName(directory, prefix));
      removal = OnEndingSignal::Remove(candidate);
      linked = LinkUnnamed(file, candidate);
      if (linked || !IsExist(linked.error())) break;
    }
    // A directory that cannot grow refuses the name as a full disk refuses the content.
    for (const int code : {ENOSPC, EDQUOT}) {
      if (!linked && HasCode(linked.error(), code)) {
        return WithContext(Error(SystemError("link", path, code)), "cannot write data to {}", what(file));
      }
    }
    // Without /proc it cannot be named, and the file is written again the old way.
    if (linked) {
      name = std::move(candidate);
      file = File(file.Release(), name);
    }
  }
  if (name.empty()) {
    file = QX_TRY(CreateOwnTemp(directory, prefix), "cannot create temp file");
    name = file.Name();
    removal = OnEndingSignal::Remove(name);
    QX_TRY(fill(file));
  }
  // Only once the file has a name: synced unnamed, its inode would keep a link count of 0 on a file system without a
  // journal, and the name that the rename gives it would point at a freed inode after a power cut.
  QX_TRY(file.Sync(), "can't flush {}", what(file));
  QX_TRY(file.Close(), "can't close tempfile {}", Quote(name));
  QX_TRY(Rename(name, path), "cannot replace {} with tempfile {}", Quote(path), Quote(name));
  discard.Cancel();
  removal.Disarm();
  QX_TRY(SyncDirectory(directory), "{} was replaced, but may not outlast a power cut", Quote(path));
  return {};
}

Result<std::vector<std::string>> ReadDir(std::string_view path) {
  File file = QX_TRY(File::Open(path, O_RDONLY | O_DIRECTORY));
  DIR* directory = fdopendir(file.Descriptor());
  if (directory == nullptr) return SystemError("open", path);
  file.Release();
  const Cleanup close([&] { closedir(directory); });

  std::vector<std::string> names;
  for (const dirent* entry = nullptr; errno = 0, (entry = readdir(directory)) != nullptr;) {
    if (const std::string_view name = entry->d_name; name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return SystemError("readdir", path);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

Status makeDirectory(std::string_view path, mode_t mode) {
  return statusOf(callOnPath("mkdir", path, [&](const char* name) { return mkdir(name, mode); }));
}

// A new entry lasts only once its directory is synced, with or without a journal.
Status syncInto(std::string_view path, std::string_view what) {
  QX_TRY(SyncDirectory(path::Dir(path::Clean(path))), "{} was {}, but may not outlast a power cut", Quote(path), what);
  return {};
}

// A new directory is synced itself first: without a journal, its parent's entry would otherwise reach the disk before
// its inode, and name one that fsck clears.
Status syncMade(std::string_view path) {
  QX_TRY(SyncDirectory(path), "{} was made, but may not outlast a power cut", Quote(path));
  return syncInto(path, "made");
}

}  // namespace

Status Mkdir(std::string_view path, mode_t mode) {
  QX_TRY(makeDirectory(path, mode));
  return syncMade(path);
}

Status MkdirAll(std::string_view path, mode_t mode) {
  const std::string home = Getenv("HOME");
  if (!home.empty() && path::Clean(path) == path::Clean(home) && !Exists(path)) {
    return Fail("the home directory {} does not exist", Quote(home));
  }
  Status made = makeDirectory(path, mode);
  const std::string_view parent = text::CutLast(text::TrimRight(path, "/"), "/").Before;
  if (!made && IsNotExist(made.error()) && !parent.empty() && text::Contains(text::TrimRight(path, "/"), '/')) {
    QX_TRY(MkdirAll(parent, mode));
    made = makeDirectory(path, mode);
  }
  if (made) return syncMade(path);
  const Result<FileInfo> existing = Stat(path);
  if (!existing) return made;
  return existing->IsDir() ? Status() : SystemError("mkdir", path, ENOTDIR);
}

Status Mkfifo(std::string_view path, mode_t mode) {
  return statusOf(callOnPath("mkfifo", path, [&](const char* name) { return mkfifo(name, mode); }));
}

Result<File> CreateTemp(std::string_view directory, std::string_view prefix) {
  std::string name = tempTemplate(directory, prefix);
  const ssize_t descriptor =
      QX_TRY(callOnPath("open", name, [&](const char*) { return mkostemp(name.data(), O_CLOEXEC); }));
  return File(static_cast<int>(descriptor), name);
}

Result<File> CreateOwnTemp(std::string_view directory, std::string_view prefix) {
  File file = QX_TRY(CreateTemp(directory, fmt::format("{}{}-", prefix, getpid())));
  if (const Status locked = LockOwnTemp(file); !locked) {
    Ignore(Remove(file.Name()));
    return locked.error();
  }
  return file;
}

Result<std::string> OwnTempName(std::string_view directory, std::string_view prefix) {
  std::array<char, kTempRandomSize> random{};
  QX_TRY(FillRandom(random));
  std::string name = path::Join(directory, fmt::format("{}{}-", prefix, getpid()));
  for (const char byte : random) name += kNameCharacters[static_cast<unsigned char>(byte) % kNameCharacters.size()];
  return name;
}

Status LinkUnnamed(const File& file, std::string_view path) {
  const std::string source = fmt::format("/proc/self/fd/{}", file.Descriptor());
  const Result<ssize_t> linked = callOnPath("link", path, [&](const char* target) {
    return linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target, AT_SYMLINK_FOLLOW);
  });
  if (linked || !IsNotExist(linked.error())) return statusOf(linked);
  // No /proc: the call that needs none may be allowed instead.
  return statusOf(callOnPath("link", path, [&](const char* target) {
    return linkat(file.Descriptor(), "", AT_FDCWD, target, AT_EMPTY_PATH);
  }));
}

void RemoveStaleTemps(std::string_view directory, std::string_view prefix) {
  removeStaleTemps(directory, [&](std::string_view name, std::optional<pid_t>& writer) {
    return name.starts_with(prefix) && parseWriter(name.substr(prefix.size()), writer);
  });
}

Result<OwnTempDir> MkdirOwnTemp(std::string_view directory, std::string_view prefix) {
  OwnTempDir made;
  made.Path = QX_TRY(MkdirTemp(directory, fmt::format("{}{}-", prefix, getpid())));
  const Status locked = [&]() -> Status {
    made.Lock = QX_TRY(File::Open(made.Path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    return LockOwnTemp(made.Lock);
  }();
  if (!locked) {
    Ignore(Remove(made.Path));
    return locked.error();
  }
  return made;
}

void RemoveStaleTempDirs(std::string_view directory, std::string_view prefix) {
  removeStaleTemps(
      directory,
      [&](std::string_view name, std::optional<pid_t>& writer) {
        return name.starts_with(prefix) && parseWriter(name.substr(prefix.size()), writer);
      },
      TempKind::kDirectory);
}

Result<std::string> MkdirTemp(std::string_view directory, std::string_view prefix) {
  std::string name = tempTemplate(directory, prefix);
  QX_TRY(callOnPath("mkdir", name, [&](const char*) { return mkdtemp(name.data()) == nullptr ? -1 : 0; }));
  return name;
}

Status Remove(std::string_view path) {
  return statusOf(callOnPath("remove", path, [](const char* name) { return std::remove(name); }));
}

Status RemoveDurably(std::string_view path) {
  QX_TRY(Remove(path));
  return syncInto(path, "removed");
}

Status RemoveAll(std::string_view path) {
  Status outcome;
  if (const Result<FileInfo> info = Lstat(path); info && info->IsDir()) {
    for (const std::string& name : ReadDir(path).value_or({})) {
      const Status removed = RemoveAll(fmt::format("{}/{}", path, name));
      if (outcome) outcome = removed;
    }
  }
  const Status removed = Remove(path);
  if (removed || IsNotExist(removed.error())) return {};
  return outcome ? removed : outcome;
}

Status Rename(std::string_view from, std::string_view to) {
  const std::string both = fmt::format("{} {}", from, to);
  return statusOf(callOnPath(
      "rename", both, [&](const char*) { return std::rename(std::string(from).c_str(), std::string(to).c_str()); }));
}

Status Chmod(std::string_view path, mode_t mode) {
  return statusOf(callOnPath("chmod", path, [&](const char* name) { return chmod(name, mode); }));
}

Status SetModTime(std::string_view path, time::Time when) {
  const timespec instant{when.Unix(), when.ToCivil().Nanosecond};
  const std::array<timespec, 2> times = {instant, instant};
  return statusOf(
      callOnPath("chtimes", path, [&](const char* name) { return utimensat(AT_FDCWD, name, times.data(), 0); }));
}

Result<std::string> ReadLink(std::string_view path) {
  std::array<char, PATH_MAX> buffer;
  const auto read = [&](const char* name) { return readlink(name, buffer.data(), buffer.size()); };
  return std::string(buffer.data(), QX_TRY(callOnPath("readlink", path, read)));
}

}  // namespace qx::os
