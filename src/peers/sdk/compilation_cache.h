#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/os/file.h"
#include "base/result/result.h"
#include "security/crypto/secret_bytes.h"

// The translated core on disk. It is run without being validated again, hence all the care over who could have written
// it and whether it is whole. Its checksums are keyed with a secret of the configuration directory, so that a cache
// restored from elsewhere, which anyone may have made, is refused. Steps that return no error report through core
// events.
//
//   <root>.lock
//   <root>.quarantine-<random>/
//   <root>/<cache ID>/<runtime>/<entry>, and <entry>.sha256
//   <root>/<cache ID>.loading, from a run's load of an entry until its last call into that core has returned: every
//      such run holds a shared lock on it, and the last to finish removes it, so that one left unlocked is the mark of
//      a run that crashed or was killed
//   <default configuration directory>/sdk-core-wasm.key
namespace qx::sdk {

inline constexpr Sentinel ErrCacheInUse{"compilation cache is in use by another process"};

// The root in the user's cache directory, made if need be. Refused if anyone else could change what lies below it.
Result<std::string> CompilationCacheRoot();

// Names this build of the core.
const std::string& CoreCacheID();

// The cache, locked against other processes for as long as this lives.
class CompilationCache {
 public:
  // Never waits: fails with ErrCacheInUse.
  static Result<std::shared_ptr<CompilationCache>> TryLock(std::string root);

  CompilationCache(std::string root, os::File lock);
  ~CompilationCache();

  // Where the runtime keeps the entries of this build.
  const std::string& Dir() const { return dir_; }

  // Reads the checksums' key, or makes one. Needed by all that follows.
  Status LoadKey();
  Result<std::string> EntryChecksum(std::string_view entry) const;

  // True when there are entries and all match their checksums, false when there is nothing. A load that a run began
  // and never ended fails it.
  Result<bool> Verify() const;

  // Held from the first use of verified entries to the last, as a crash meanwhile must not leave them in place for the
  // next run to trip on. Taken while the cache is locked, which Verify is too.
  class LoadingMark {
   public:
    LoadingMark(os::File file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
    // Removes the mark unless another run holds it as well, and lets it go.
    Status Clear();

   private:
    os::File file_;
    std::string path_;
  };
  Result<LoadingMark> MarkLoading() const;

  // Writes the checksums of fresh entries, then prunes other builds' directories, oldest first, down to 128 MiB.
  void Save();

  // Moves the root aside, and says whether that worked.
  bool Quarantine();
  Status RecreateRoot();
  void RemoveAbandonedQuarantines();

 private:
  Status writeChecksums() const;
  void prune();

  const std::string root_;
  const std::string dir_;
  os::File lock_;
  crypto::SecretBytes key_;
};

}  // namespace qx::sdk
