#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qx::e2e {

// What a trace of `strace -f -y -e trace=%file,write,fsync,fdatasync…` shows of the files that a run put in place: by a
// rename or a link to a name that no temporary has, and the directories that it made and the files that it removed. A
// file is known by its path, and an unnamed one by its descriptor's, which a link through /proc/self/fd names. Paths
// are made absolute from the run's working directory.
class FileTrace {
 public:
  FileTrace(std::string_view trace, const std::string& workingDirectory);

  const std::vector<std::string>& Placed() const { return placed_; }
  // What is wrong with each file put in place whose content was not synced after its last write before, or whose
  // directory was not synced after; with one made unnamed that was not synced once it had a name, before its
  // directory; and with each new directory or removal whose directory was not synced after. Temporaries are left out,
  // and what lives in a temporary directory.
  const std::vector<std::string>& Unsynced() const { return unsynced_; }
  // The writes to regular files whose path starts with the text.
  int Writes(std::string_view within = "/") const;

 private:
  std::vector<std::string> calls_;  // without the process ID
  std::vector<std::string> placed_;
  std::vector<std::string> unsynced_;
};

// The name of a temporary of qx's, which it removes itself or sweeps.
bool IsTemporary(std::string_view name);

}  // namespace qx::e2e
