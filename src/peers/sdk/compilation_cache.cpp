/*
 * Keeps the compiled core on disk between runs and decides whether a later run may use it. TryLock
 * takes a lock file beside the root, and LoadKey must succeed before a checksum can be computed.
 * Verify then compares the entries with their keyed checksums, while Save writes checksums for new
 * entries and prunes other builds. When saving fails, the whole root is renamed out of the way,
 * and RecreateRoot puts an empty one in its place.
 */
#include "peers/sdk/compilation_cache.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "base/encoding/encoding.h"
#include "base/io/stream.h"
#include "base/os/env.h"
#include "base/os/path.h"
#include "base/os/random.h"
#include "base/text/strings.h"
#include "core/safety/safety.h"
#include "peers/modules/images.h"
#include "peers/sdk/event.h"
#include "platform/wasm/plugin.h"
#include "security/crypto/primitives.h"
#include "state/config/config.h"

namespace qx::sdk {
namespace {

constexpr int64_t kPruneLimit = 128 << 20;
constexpr std::string_view kChecksumSuffix = ".sha256";
constexpr std::string_view kQuarantineInfix = ".quarantine-";
constexpr std::string_view kLoadingSuffix = ".loading";
constexpr std::string_view kKeyName = "sdk-core-wasm.key";
constexpr size_t kKeySize = 32;

// Uses Lstat throughout, so that a symlink is seen as itself and refused instead of being followed
// to a directory elsewhere.
Result<os::FileInfo> statOrCreate(const std::string& component) {
  if (const auto info = os::Lstat(component); !info && os::IsNotExist(info.error())) {
    // Another process may make the directory between the look above and this call. That is no
    // failure: the checks below judge whatever is there by then.
    const Status made = os::Mkdir(component, safety::kDirMode);
    if (made) {
      // Mkdir's mode is narrowed by the umask, so it is set once more. A umask of 0277 would
      // otherwise turn 0700 into 0500, which ensureSecureDir refuses.
      QX_TRY(os::Chmod(component, safety::kDirMode), "failed to set mode on compilation cache path component {}",
             component);
    } else if (!os::IsExist(made.error())) {
      return Fail("failed to create compilation cache path component {}: {}", component, made.error());
    }
  }
  const os::FileInfo info =
      QX_TRY(os::Lstat(component), "failed to stat compilation cache path component {}", component);
  if (info.IsSymlink()) return Fail("compilation cache path component {} is a symlink", component);
  if (!info.IsDir()) return Fail("compilation cache path component {} is not a directory", component);
  return info;
}

// From the file system's root down, so that nothing is made below an unsafe directory.
Status ensureSecureAncestor(const std::string& ancestor) {
  // Parents are checked before their children: for /home/me/.cache the order is /, /home, /home/me
  // and then .cache itself.
  if (ancestor != "/") QX_TRY(ensureSecureAncestor(path::Dir(ancestor)));
  const os::FileInfo info = QX_TRY(statOrCreate(ancestor));
  // Root may own an ancestor, as it usually does / and /home. The cache directory itself has to
  // belong to the current user.
  if (info.Owner != 0 && info.Owner != geteuid()) {
    return Fail("compilation cache ancestor {} is not owned by the current user or root", ancestor);
  }
  // A mode of 0755 passes, as 0755 & 0022 is 0, while 0775 leaves 0020 and is refused. The sticky
  // bit makes no difference, so a cache below a /tmp of mode 1777 is refused too.
  if ((info.Permissions() & (S_IWGRP | S_IWOTH)) != 0) {
    return Fail("compilation cache ancestor {} is writable beyond its owner ({:#o})", ancestor, info.Permissions());
  }
  return {};
}

Status ensureSecureDir(std::string_view location) {
  // The walk up through the parents ends at "/", which a relative path never reaches.
  if (!path::IsAbs(location)) return Fail("compilation cache path {} is not absolute", location);
  const std::string dir = path::Clean(location);
  QX_TRY(ensureSecureAncestor(path::Dir(dir)));
  const os::FileInfo info = QX_TRY(statOrCreate(dir));
  if (info.Owner != geteuid()) return Fail("compilation cache directory {} is not owned by the current user", dir);
  // Stricter than for ancestors: the mode must match exactly, so 0755 is refused here although
  // others could only read.
  if (info.Permissions() != safety::kDirMode) {
    return Fail("compilation cache directory {} has mode {:#o}, want 0700", dir, info.Permissions());
  }
  return {};
}

// The mode of a file that exists already is evidence, and is left alone.
Result<os::File> openLock(const std::string& location) {
  constexpr int kFlags = O_RDWR | O_CREAT | O_NOFOLLOW;
  // O_EXCL tells a file made by this call from one that was there before. Only the new one gets
  // its mode set, in case the umask narrowed it.
  Result<os::File> created = os::File::Open(location, kFlags | O_EXCL, safety::kFileMode);
  if (created) QX_TRY(created->Chmod(safety::kFileMode));
  if (created || !os::IsExist(created.error())) return created;
  // O_CREAT stays, so a file removed since the first attempt is made anew. A symlink fails the
  // first open as existing and this one because of O_NOFOLLOW.
  return os::File::Open(location, kFlags, safety::kFileMode);
}

// Examines the open file and not its path, so what is checked is the very file that gets locked.
// The messages continue the caller's text, which names the lock.
Status checkLock(const os::File& lock) {
  const os::FileInfo info = QX_TRY(lock.Stat());
  if (!info.IsRegular()) return Fail("is not a regular file");
  if (info.Owner != geteuid()) return Fail("is not owned by the current user");
  if (info.Permissions() != safety::kFileMode) return Fail("has mode {:#o}, want 0600", info.Permissions());
  return {};
}

struct Listing {
  std::vector<std::string> Entries;
  size_t Checksums = 0;
};

// Accepts exactly two levels, folders that hold regular files, and fails on anything else.
// Checksums are only counted here; whether each belongs to an entry is for Verify to find out.
Result<Listing> cacheEntries(const std::string& dir) {
  Listing listing;
  for (const std::string& runtime : QX_TRY(os::ReadDir(dir))) {
    const std::string folder = path::Join(dir, runtime);
    if (!QX_TRY(os::Lstat(folder)).IsDir()) return Fail("unexpected file {} in compilation cache", runtime);
    for (const std::string& name : QX_TRY(os::ReadDir(folder))) {
      const std::string file = path::Join(folder, name);
      if (!QX_TRY(os::Lstat(file)).IsRegular()) {
        return Fail("unexpected non-regular file {} in compilation cache", name);
      }
      if (name.ends_with(kChecksumSuffix)) {
        ++listing.Checksums;
      } else {
        listing.Entries.push_back(file);
      }
    }
  }
  return listing;
}

std::string checksumPath(std::string entry) { return entry.append(kChecksumSuffix); }

// A restored cache comes from elsewhere: its sidecar may be swapped for a pipe after the listing, or be of any size.
Result<std::string> readChecksum(const std::string& entry) {
  constexpr size_t kChecksumSize = 64;  // SHA-256, in hex
  const std::string path = checksumPath(entry);
  os::File file = QX_TRY(os::OpenRegular(path));
  return io::ReadAtMost(file, kChecksumSize, path);
}

// An estimate for pruning, so a directory that cannot be read counts as 0 instead of failing.
// Symlinks are neither followed nor counted.
int64_t dirSize(const std::string& dir) {
  int64_t size = 0;
  for (const std::string& name : os::ReadDir(dir).value_or({})) {
    const std::string member = path::Join(dir, name);
    const os::FileInfo info = os::Lstat(member).value_or({});
    if (info.IsDir()) size += dirSize(member);
    if (info.IsRegular()) size += info.Size;
  }
  return size;
}

// The 16 random bytes become 32 hex digits, which keeps the name clear of earlier quarantines. It
// stays in the same parent directory, where RemoveAbandonedQuarantines looks for it.
Status moveAside(const std::string& root) {
  std::string suffix(16, '\0');
  QX_TRY(os::FillRandom(suffix));
  return os::Rename(root, fmt::format("{}{}{}", root, kQuarantineInfix, hex::Encode(suffix)));
}

// Device and inode together identify a file, so this tells whether the path still leads to the
// open one or has been removed or replaced since. A failed lookup counts as no.
bool isAtPath(const os::File& file, const std::string& path) {
  const Result<os::FileInfo> opened = file.Stat();
  const Result<os::FileInfo> named = os::Lstat(path);
  return opened && named && opened->Device == named->Device && opened->Inode == named->Inode;
}

// A mark that no run holds, and that is still in place once it is locked: had its holder ended normally, it would be
// gone.
Result<bool> markLeftBehind(const std::string& path) {
  Result<os::File> mark = os::OpenRegular(path, O_RDONLY);
  if (!mark && os::IsNotExist(mark.error())) return false;
  if (!mark) return Fail("compilation cache loading mark: {}", mark.error());
  // A live run's shared lock makes the exclusive attempt fail, and the mark then counts as in use.
  return QX_TRY(mark->TryLock(os::File::LockKind::kExclusive)) && isAtPath(*mark, path);
}

}  // namespace

Result<std::string> CompilationCacheRoot() {
  const std::string located = QX_TRY(os::CacheDir(), "failed to locate user cache directory");
  // Made absolute because ensureSecureDir refuses a relative path.
  const std::string resolved = QX_TRY(path::Abs(located), "failed to resolve user cache directory");
  std::string root = path::Join(resolved, "torvane", "sdk-core-wasm");
  QX_TRY(ensureSecureDir(root));
  return root;
}

const std::string& CoreCacheID() {
  // Half of the 32-byte digest, written as 32 hex digits. It is computed once per process, and a
  // changed image gets a directory of its own.
  static const std::string id = hex::Encode(crypto::SHA256(modules::SDKCoreImage()).substr(0, 16));
  return id;
}

// Kept apart from the cache, which may come from elsewhere, as in a CI job that restores one. There is one a user, in
// the default configuration directory: the one in use may still be loading. A damaged key only makes the entries fail
// their check, so it is replaced.
Status CompilationCache::LoadKey() {
  const std::string location = path::Join(QX_TRY(config::Directory("")), kKeyName);
  Result<std::string> stored = safety::ReadFile(location, 2 * kKeySize);
  // A missing or oversized file leads to a new key. Other failures, such as a denied read, are
  // returned, so that a key that may still be good is not overwritten.
  if (!stored && !os::IsNotExist(stored.error()) && !stored.error().Is(io::ErrTooLarge)) {
    return Fail("compilation cache key: {}", stored.error());
  }
  // A shorter file, or 64 characters that are not all hex digits, falls through to the replacement
  // below.
  if (stored && stored->size() == 2 * kKeySize) {
    const auto text = crypto::SecretBytes::Take(*std::move(stored));
    if (Result<std::string> key = hex::Decode(text)) {
      key_ = crypto::SecretBytes::Take(*std::move(key));
      return {};
    }
  }
  crypto::SecretBytes key = crypto::SecretBytes::Random(kKeySize);
  QX_TRY(safety::OverwriteFile(location, hex::Encode(key)), "compilation cache key");
  // Set only once the file is written; otherwise entries would get checksums under a key that no
  // later run could load.
  key_ = std::move(key);
  return {};
}

Result<std::string> CompilationCache::EntryChecksum(std::string_view entry) const {
  if (key_.empty()) return Fail("compilation cache key not loaded");
  const std::string label = "torvane-sdk-wasm-compilation-cache-checksum-v2" + CoreCacheID();
  const std::string contents = QX_TRY(wasm::ReadCacheEntry(entry));
  // Covers the build, the entry's name and its contents, so an entry renamed or moved to another
  // build's directory fails. The zero bytes mark where the name starts and ends, which a file name
  // cannot blur as it never contains one.
  return hex::Encode(crypto::HMACSHA256(key_, label + '\0' + path::Base(entry) + '\0' + contents));
}

Result<std::shared_ptr<CompilationCache>> CompilationCache::TryLock(std::string root) {
  // Beside the root and not in it, so the lock stays in place when Quarantine renames the root.
  const std::string location = root + ".lock";
  os::File lock = QX_TRY(openLock(location), "failed to open compilation cache lock {}", location);
  QX_TRY(checkLock(lock), "compilation cache lock {}", location);
  if (!QX_TRY(lock.TryLock(), "failed to lock compilation cache lock {}", location)) return ErrCacheInUse;
  return std::make_shared<CompilationCache>(std::move(root), std::move(lock));
}

// dir_ is built from root_, not from the parameter, which has been moved from by then. This relies
// on root_ being declared before dir_.
CompilationCache::CompilationCache(std::string root, os::File lock)
    : root_(std::move(root)), dir_(path::Join(root_, CoreCacheID())), lock_(std::move(lock)) {}

// A run that clears the mark removes it while it holds it alone, so one that was opened a moment before may be gone
// by the time it is locked.
Result<CompilationCache::LoadingMark> CompilationCache::MarkLoading() const {
  // Lies next to the build's directory, as cacheEntries would fail on a stray file inside it.
  const std::string path = dir_ + std::string(kLoadingSuffix);
  const time::Stopwatch waited;
  while (true) {
    os::File mark = QX_TRY(os::OpenRegular(path, O_RDWR | O_CREAT, safety::kFileMode));
    if (QX_TRY(mark.TryLock(os::File::LockKind::kShared))) {
      // A lock on a file that has lost its name protects nothing, since other runs would open a
      // new one. In that case the loop starts over.
      if (isAtPath(mark, path)) return LoadingMark(std::move(mark), path);
      continue;
    }
    // Only a run that is removing the mark holds it exclusively, and only for a moment.
    if (waited.Elapsed() >= safety::kLockWait) return Fail("cannot lock {}: another process holds it", Quote(path));
    std::this_thread::sleep_for(1ms);
  }
}

Status CompilationCache::LoadingMark::Clear() {
  // Already cleared, so a second call does nothing.
  if (!file_.IsOpen()) return {};
  // Fails while another run holds the mark: that one removes it when it is done.
  if (QX_TRY(file_.TryLock(os::File::LockKind::kExclusive)) && isAtPath(file_, path_)) QX_TRY(os::Remove(path_));
  return file_.Close();
}

CompilationCache::~CompilationCache() {
  if (const Status closed = lock_.Close(); !closed) {
    EmitFailure("failed to release WASM compilation cache lock", closed.error());
  }
}

Result<bool> CompilationCache::Verify() const {
  const Result<os::FileInfo> info = os::Lstat(dir_);
  // No directory means that this build was never cached, which is told apart from a cache that
  // fails its checks.
  if (!info && os::IsNotExist(info.error())) return false;
  if (!QX_TRY(info).IsDir()) return Fail("compilation cache {} is not a directory", dir_);
  if (QX_TRY(markLeftBehind(dir_ + std::string(kLoadingSuffix)))) {
    return Fail("compilation cache {} was being loaded when a run ended", CoreCacheID());
  }

  const Listing listing = QX_TRY(cacheEntries(dir_));
  // The loop below would not notice a checksum without an entry. With a, a.sha256 and b.sha256
  // there is 1 entry but 2 checksums. With a and b.sha256 the counts agree, and reading a.sha256
  // fails instead.
  if (listing.Entries.size() != listing.Checksums) {
    return Fail("compilation cache has {} entries but {} checksums", listing.Entries.size(), listing.Checksums);
  }
  for (const std::string& entry : listing.Entries) {
    const std::string name = path::Base(entry);
    const auto stored = QX_TRY(readChecksum(entry), "missing checksum for compilation cache entry {}", name);
    if (stored != QX_TRY(EntryChecksum(entry))) return Fail("checksum mismatch for compilation cache entry {}", name);
  }
  // Folders without any files give false, just as a missing directory does.
  return !listing.Entries.empty();
}

Status CompilationCache::writeChecksums() const {
  const Listing listing = QX_TRY(cacheEntries(dir_));
  // An error here, though not in Verify: this runs when entries should just have been written.
  if (listing.Entries.empty()) return Fail("compiler wrote no compilation cache entries");
  // Not synced: an entry or a checksum that a power cut leaves short fails Verify, and the cache is built again.
  for (const std::string& entry : listing.Entries) {
    QX_TRY(os::WriteFile(checksumPath(entry), QX_TRY(EntryChecksum(entry)), safety::kFileMode));
  }
  return {};
}

void CompilationCache::Save() {
  const time::Stopwatch saving;
  if (const Status written = writeChecksums(); !written) {
    EmitFailure("failed to save WASM compilation cache, quarantining it", written.error());
    // Some entries may have their checksums by now and others not, so the whole root goes and not
    // just single files.
    Quarantine();
    return;
  }
  EmitCoreEvent({"WASM compilation cache saved", saving.Elapsed()});
  prune();
}

// Only reports its failures, as the new entries are already saved. This build counts towards the
// total but is never removed. With 60 MiB here and others of 50 and 40, the older 50 first, the
// total of 150 drops to 100 and the 40 stays.
void CompilationCache::prune() {
  const auto report = [](const Error& error) { EmitFailure("failed to prune WASM compilation cache", error); };
  const auto names = os::ReadDir(root_);
  if (!names) return report(names.error());

  struct Build {
    std::string Path;
    int64_t Size;
    time::Time ModTime;
  };
  std::vector<Build> others;
  int64_t total = 0;
  for (const std::string& name : *names) {
    const std::string dir = path::Join(root_, name);
    const os::FileInfo info = os::Lstat(dir).value_or({});
    // Passes over plain files, among them the loading marks.
    if (!info.IsDir()) continue;
    const int64_t size = dirSize(dir);
    total += size;
    if (dir != dir_) others.push_back({dir, size, info.ModTime});
  }

  std::sort(others.begin(), others.end(), [](const Build& a, const Build& b) { return a.ModTime < b.ModTime; });
  for (const Build& build : others) {
    if (total <= kPruneLimit) break;
    if (const Status removed = os::RemoveAll(build.Path); removed) {
      // Subtracted only after a removal that worked, so a directory that resists makes the next
      // oldest go as well.
      total -= build.Size;
    } else {
      report(removed.error());
    }
  }
}

// Leaves nothing at the root's path until RecreateRoot is called. The lock is still held
// throughout.
bool CompilationCache::Quarantine() {
  const Status moved = moveAside(root_);
  if (moved) {
    EmitCoreEvent({"WASM compilation cache quarantined"});
  } else {
    EmitFailure("failed to quarantine WASM compilation cache", moved.error());
  }
  return moved.ok();
}

// Repeats the checks on all ancestors, not only on the root.
Status CompilationCache::RecreateRoot() { return ensureSecureDir(root_); }

void CompilationCache::RemoveAbandonedQuarantines() {
  const std::string parent = path::Dir(root_);
  const auto names = os::ReadDir(parent);
  if (!names) return EmitFailure("failed to clean up quarantined WASM compilation caches", names.error());

  const std::string prefix = path::Base(root_).append(kQuarantineInfix);
  for (const std::string& name : *names) {
    // The prefix, as in "sdk-core-wasm.quarantine-", matches neither the root nor its lock file.
    if (!name.starts_with(prefix)) continue;
    const std::string quarantine = path::Join(parent, name);
    const os::FileInfo info = os::Lstat(quarantine).value_or({});
    // Symlinks, plain files and directories of other users are left alone, even if their names
    // match.
    if (!info.IsDir() || info.Owner != geteuid()) continue;
    if (const Status removed = os::RemoveAll(quarantine); !removed) {
      EmitFailure("failed to clean up quarantined WASM compilation cache", removed.error());
    }
  }
}

}  // namespace qx::sdk
