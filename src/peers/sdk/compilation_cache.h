#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/os/file.h"
#include "base/result/result.h"

// The translated core on disk. It is run without being validated again, hence all the care over who could have written
// it and whether it is whole. Steps that return no error report through core events.
//
//   <root>.lock
//   <root>.quarantine-<random>/
//   <root>/<cache ID>/<runtime>/<entry>, and <entry>.sha256
namespace qx::sdk {

inline constexpr Sentinel ErrCacheInUse{"compilation cache is in use by another process"};

// The root in the user's cache directory, made if need be. Refused if anyone else could change what lies below it.
Result<std::string> CompilationCacheRoot();

// Names this build of the core.
const std::string& CoreCacheID();

Result<std::string> EntryChecksum(std::string_view entry);

// The cache, locked against other processes for as long as this lives.
class CompilationCache {
 public:
  // Never waits: fails with ErrCacheInUse.
  static Result<std::shared_ptr<CompilationCache>> TryLock(std::string root);

  CompilationCache(std::string root, os::File lock);
  ~CompilationCache();

  // Where the runtime keeps the entries of this build.
  const std::string& Dir() const { return dir_; }

  // True when there are entries and all match their checksums, false when there is nothing.
  Result<bool> Verify() const;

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
};

}  // namespace qx::sdk
