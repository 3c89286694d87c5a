#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/io/stream.h"
#include "base/os/error.h"
#include "base/task/context.h"
#include "base/time/time.h"

// Files and descriptors. Every descriptor is opened close-on-exec, and a path that holds a NUL is refused.
namespace qx::os {

struct FileInfo {
  mode_t Mode = 0;
  uid_t Owner = 0;
  gid_t Group = 0;
  int64_t Size = 0;
  time::Time ModTime;
  dev_t Device = 0;
  ino_t Inode = 0;

  mode_t Permissions() const { return Mode & 0777; }
  bool IsDir() const { return S_ISDIR(Mode); }
  bool IsRegular() const { return S_ISREG(Mode); }
  bool IsSymlink() const { return S_ISLNK(Mode); }
  bool IsNamedPipe() const { return S_ISFIFO(Mode); }
  bool IsSocket() const { return S_ISSOCK(Mode); }
};

// Owns a descriptor of any kind: file, pipe, terminal or socket. Nothing is buffered.
class File final : public io::Reader, public io::Writer {
 public:
  File() = default;
  File(int descriptor, std::string name) : descriptor_(descriptor), name_(std::move(name)) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File() override;

  static Result<File> Open(std::string_view path, int flags = O_RDONLY, mode_t mode = 0600);

  bool IsOpen() const { return descriptor_ >= 0; }
  int Descriptor() const { return descriptor_; }
  const std::string& Name() const { return name_; }
  bool IsTerminal() const;
  std::optional<int> Columns() const;  // nothing unless it is a terminal that knows its width

  // Writing to a socket whose peer has gone is an error; writing to such a pipe raises SIGPIPE.
  Result<size_t> Read(std::span<char> buffer) override;
  Status Write(std::string_view bytes) override;

  // From now on, reads and writes that wait fail when the context ends. Writes can only give up on a descriptor that is
  // non-blocking, as the sockets of socket.h are.
  void SetContext(task::Context context) { context_ = std::move(context); }

  // Waits for poll events, such as POLLIN, or for the end of the context.
  Status Await(short events) const;

  Result<FileInfo> Stat() const;
  Status Chmod(mode_t mode);
  Status Truncate(int64_t size);
  Status Seek(int64_t offset);  // from the start
  Status Sync();

  // Advisory locks, released when the file is closed. TryLock gives false when another holds it.
  enum class LockKind { kExclusive, kShared };
  Status Lock(LockKind kind = LockKind::kExclusive);
  Result<bool> TryLock(LockKind kind = LockKind::kExclusive);
  Status Unlock();

  // Reports what the destructor would have to ignore.
  Status Close();
  // Hands the descriptor over to the caller.
  int Release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_ = -1;
  std::string name_;
  task::Context context_;
};

File& Stdin();
File& Stdout();
File& Stderr();

struct Pipe {
  File ReadEnd;
  File WriteEnd;
};
Result<Pipe> MakePipe();

Result<FileInfo> Stat(std::string_view path);
Result<FileInfo> Lstat(std::string_view path);
bool Exists(std::string_view path);  // follows links

// A file of more than maxSize bytes, such as /dev/zero, is an error.
Result<std::string> ReadFile(std::string_view path, size_t maxSize = SIZE_MAX);

inline constexpr Sentinel ErrNotRegular{"not a regular file"};

// Opens a file that a program keeps for itself, which must be a regular file and no symbolic link. A named pipe or a
// device in its place is refused with ErrNotRegular, and the open does not wait for a pipe's other end. The
// descriptor that is handed out blocks, unless the flags ask for O_NONBLOCK.
Result<File> OpenRegular(std::string_view path, int flags = O_RDONLY, mode_t mode = 0600);

// Creates or truncates. The mode applies only to a new file.
Status WriteFile(std::string_view path, std::string_view content, mode_t mode = 0600);

// Writes a temporary file beside the path, flushes it, renames it and flushes the directory, so that readers, crashes
// and power cuts see either the old content or the new. Where the file system allows, the temporary has no name until
// it is complete, and then only for the moment before the rename; it is flushed once it has that name, as its link
// count must reach the disk before the rename does, journal or none. Its failures name the path while it has none. That
// name is ".", the base name, ".tmp-", the process ID, "-" and random characters; each call removes those of any file
// of the directory that RemoveStaleTemps would remove, and a signal that ends the process removes its own. A failure
// after the rename says so: the new content is in place.
Status ReplaceFile(std::string_view path, std::string_view content, mode_t mode = 0600);

// So that a rename or a link in the directory outlives a power cut. A file system that cannot sync a directory has
// nothing to say.
Status SyncDirectory(std::string_view directory);

// Whether the directory keeps every entry made in it, as an append-only or immutable one does: a temporary named there
// could be neither renamed over a file nor removed, so a replacement must not start.
bool KeepsEntries(std::string_view directory);

// The names of the entries, sorted.
Result<std::vector<std::string>> ReadDir(std::string_view path);

// A new directory is synced, and then its parent, so that it outlasts a power cut; a failure after it is made says so.
Status Mkdir(std::string_view path, mode_t mode = 0700);
// Missing parents too, each synced into its own, but never the home directory: a missing one is the system's choice
// (HOME=/nonexistent for a service's user), not ours to undo.
Status MkdirAll(std::string_view path, mode_t mode = 0700);
Status Mkfifo(std::string_view path, mode_t mode = 0600);

// A new owner-only entry of the directory, named by the prefix and random characters.
Result<File> CreateTemp(std::string_view directory, std::string_view prefix);
// The same for a temporary that must not outlive its writer for long: "<prefix><process ID>-<6 characters>", locked
// for as long as it is open. RemoveStaleTemps removes those of the prefix whose writer has ended: regular files of the
// user's own whose lock no one holds (where the file system has locks, even if another process has taken the ID by
// now; elsewhere, whose process no longer runs), or, with a name of an older version that gives no process, that are
// over an hour old. A live writer's is never taken, whatever its age, even by root, nor one whose lock is held by a
// writer in another PID namespace.
Result<File> CreateOwnTemp(std::string_view directory, std::string_view prefix);
void RemoveStaleTemps(std::string_view directory, std::string_view prefix);
// The lock of such a temporary, for one that was opened unnamed and gets its name later. A file system without locks
// (NFS without its lock service) leaves only the process ID to tell, and is no failure.
Status LockOwnTemp(File& file);
// A new name of that kind, which may be taken by the time it is used.
Result<std::string> OwnTempName(std::string_view directory, std::string_view prefix);
// Names a file that was opened with O_TMPFILE; the path must not exist (the error then passes IsExist).
Status LinkUnnamed(const File& file, std::string_view path);

// The same for a directory, which is locked for as long as Lock is open. RemoveStaleTempDirs removes, with all they
// hold, the directories of the prefix of the user's own whose writer has ended; one whose name gives no process is
// left alone.
struct OwnTempDir {
  std::string Path;
  File Lock;
};
Result<OwnTempDir> MkdirOwnTemp(std::string_view directory, std::string_view prefix);
void RemoveStaleTempDirs(std::string_view directory, std::string_view prefix);
Result<std::string> MkdirTemp(std::string_view directory, std::string_view prefix);

Status Remove(std::string_view path);  // a file or an empty directory
// The same, and then its directory is synced, so that a file that must stay gone, such as a session, stays gone after
// a power cut. A temporary needs no more than Remove.
Status RemoveDurably(std::string_view path);
Status RemoveAll(std::string_view path);  // follows no link; a missing path is no failure
Status Rename(std::string_view from, std::string_view to);
Status Chmod(std::string_view path, mode_t mode);
Status SetModTime(std::string_view path, time::Time when);
Result<std::string> ReadLink(std::string_view path);

}  // namespace qx::os
