#pragma once

#include <string>
#include <string_view>

#include "base/os/ending_signal.h"
#include "base/os/file.h"

namespace qx::os {

// A file that gets its name only once its content is complete, so that no reader ever sees a part of it. Where the file
// system allows, it has no name until then, and vanishes with the process; elsewhere it has an owner-only name beside
// the target, ".qx-partial-<process ID>-<6 random characters>", which is removed on every path but Link and Replace,
// by a signal that ends the process, and after SIGKILL by the next such file of the directory (RemoveStaleTemps). An
// unnamed file that replaces another gets such a name for the moment before its rename, and is swept the same way.
class PendingFile {
 public:
  // Owner-only, in the directory of the path that it is to have, and named after that path until it has a name.
  static Result<PendingFile> Create(std::string_view target);
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  ~PendingFile();

  File& Content() { return file_; }

  // Gives the file its permissions, as the file-creation mask leaves them, and then the name, which must not exist yet
  // (the error then passes IsExist). The content is synced before, an unnamed file again once it has the name, and the
  // directory after, so that a power cut leaves the old file or the new one whole, journal or none. The file stays
  // open for reading.
  Status Link(std::string_view path, mode_t permissions);
  // The same in place of whatever has the name, in one step, so that a failure leaves that as it was. An unnamed file
  // is synced once it has a temporary name, before the rename.
  Status Replace(std::string_view path, mode_t permissions);

 private:
  PendingFile(File file, std::string temporaryName);
  void discard();
  // Once the file has its name.
  static Status synced(std::string_view path);

  File file_;
  std::string temporaryName_;  // empty for an unnamed file, and once linked
  OnEndingSignal removal_;
};

// An owner-only file for what is only held on its way elsewhere, such as to standard output. It has no name from the
// moment it is open, so nothing of it outlives the process.
Result<File> CreateScratchFile(std::string_view directory);

}  // namespace qx::os
