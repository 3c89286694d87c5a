// Preloaded into qx by the end-to-end tests, to play file systems that a test cannot mount, and a child that it may
// not signal:
//   NO_TMPFILE=1     opens with O_TMPFILE fail with EOPNOTSUPP, as on NFS, FAT and many FUSE file systems
//   FULL_AT=<bytes>  a regular file takes no byte past that offset, and a write there fails with ENOSPC
//   FULL_AT_WRITE=<n>    the disk fills during the nth write to a regular file, counted from 1 in the process: that
//                    write takes half of its bytes, and it and every later one fail with ENOSPC once nothing fits
//   FULL_IN=<text>   with FULL_AT_WRITE, only files whose path holds the text are on that disk
//   NO_LINK=1        hard links fail with EPERM, as on FAT
//   NO_KILL=1        a signal sent with kill fails with EPERM, as to a process of another user; signal 0 still
//                    tells whether a process lives
//   STARVE_AFTER=<text>  once a write to a file whose path holds the text has gone through, memory is spent: every
//                    later malloc, calloc and realloc fails with ENOMEM
//   STOP_ONCE_HIDDEN=1   the first time the terminal's echo is turned off, the process stops itself at once after,
//                    as a Ctrl-Z that comes in that moment would
//   HANG_IN=<text>   a read of a regular file whose path holds the text never returns, as on a hung mount
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isSet(const char* name) {
  const char* setting = getenv(name);
  return setting != nullptr && strcmp(setting, "1") == 0;
}

bool refusesUnnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE && isSet("NO_TMPFILE"); }

mode_t modeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int openAt(const char* name, int directory, const char* path, int flags, mode_t mode) {
  if (refusesUnnamed(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  using Open = int (*)(int, const char*, int, ...);
  static const Open real = next<Open>(name);
  return real(directory, path, flags, mode);
}

std::atomic<bool> starved = false;

// Of FULL_AT_WRITE.
std::atomic<long> regularWrites = 0;
std::atomic<bool> full = false;

// Whether the descriptor names a file whose path holds the text of the variable. Allocates nothing.
bool pathHolds(int descriptor, const char* variable) {
  const char* text = getenv(variable);
  if (text == nullptr || *text == '\0') return false;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  const ssize_t size = readlink(link, path, sizeof path - 1);
  if (size < 0) return false;
  path[size] = '\0';
  return strstr(path, text) != nullptr;
}

}  // namespace

extern "C" {

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

void* malloc(size_t size) {
  if (starved.load(std::memory_order_relaxed)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (starved.load(std::memory_order_relaxed)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
  if (starved.load(std::memory_order_relaxed)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(block, size);
}

// The mode comes after the flags, read where it must be: in the function that takes it.
#define QX_MODE_AFTER(flags)         \
  mode_t mode = 0;                   \
  {                                  \
    va_list arguments;               \
    va_start(arguments, flags);      \
    mode = modeOf(flags, arguments); \
    va_end(arguments);               \
  }

int open(const char* path, int flags, ...) {
  QX_MODE_AFTER(flags);
  return openAt("openat", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  QX_MODE_AFTER(flags);
  return openAt("openat64", AT_FDCWD, path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  QX_MODE_AFTER(flags);
  return openAt("openat", directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
  QX_MODE_AFTER(flags);
  return openAt("openat64", directory, path, flags, mode);
}

ssize_t read(int descriptor, void* bytes, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read real = next<Read>("read");
  struct stat status;
  if (getenv("HANG_IN") != nullptr && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
      pathHolds(descriptor, "HANG_IN")) {
    while (true) pause();
  }
  return real(descriptor, bytes, count);
}

ssize_t write(int descriptor, const void* bytes, size_t count) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const Write real = next<Write>("write");
  struct stat status {};
  const char* setting = getenv("FULL_AT");
  if (const char* nth = getenv("FULL_AT_WRITE"); nth != nullptr && fstat(descriptor, &status) == 0 &&
                                                 S_ISREG(status.st_mode) &&
                                                 (getenv("FULL_IN") == nullptr || pathHolds(descriptor, "FULL_IN"))) {
    const bool filling = ++regularWrites == strtol(nth, nullptr, 10);
    if (filling) {
      full = true;
      count /= 2;
    }
    if (full && (!filling || count == 0)) {
      errno = ENOSPC;
      return -1;
    }
  }
  if (setting != nullptr && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    const off_t limit = static_cast<off_t>(strtoll(setting, nullptr, 10));
    const off_t offset = lseek(descriptor, 0, SEEK_CUR);
    if (offset >= limit) {
      errno = ENOSPC;
      return -1;
    }
    if (offset + static_cast<off_t>(count) > limit) count = static_cast<size_t>(limit - offset);
  }
  const ssize_t written = real(descriptor, bytes, count);
  if (written > 0 && pathHolds(descriptor, "STARVE_AFTER")) starved = true;
  return written;
}

int kill(pid_t process, int signal) {
  if (signal != 0 && isSet("NO_KILL")) {
    errno = EPERM;
    return -1;
  }
  using Kill = int (*)(pid_t, int);
  static const Kill real = next<Kill>("kill");
  return real(process, signal);
}

int link(const char* from, const char* to) {
  if (isSet("NO_LINK")) {
    errno = EPERM;
    return -1;
  }
  using Link = int (*)(const char*, const char*);
  static const Link real = next<Link>("link");
  return real(from, to);
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  if (isSet("NO_LINK")) {
    errno = EPERM;
    return -1;
  }
  using Link = int (*)(int, const char*, int, const char*, int);
  static const Link real = next<Link>("linkat");
  return real(fromDirectory, from, toDirectory, to, flags);
}

int tcsetattr(int descriptor, int when, const struct termios* settings) {
  using Set = int (*)(int, int, const struct termios*);
  static const Set real = next<Set>("tcsetattr");
  static std::atomic<bool> stopped = false;
  const int outcome = real(descriptor, when, settings);
  if (outcome == 0 && (settings->c_lflag & ECHO) == 0 && isSet("STOP_ONCE_HIDDEN") && !stopped.exchange(true)) {
    raise(SIGTSTP);
  }
  return outcome;
}
}
