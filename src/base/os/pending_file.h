#pragma once

#include <string>
#include <string_view>

#include "base/os/file.h"

namespace qx::os {

// A file that gets its name only once its content is complete, so that no reader ever sees a part of it. Where the file
// system allows, it has no name until then, and vanishes with the process; elsewhere it has an owner-only name beside
// the target, ".qx-partial-<process ID>-<6 random characters>", which is removed on every path but Link, and by the
// next such file of the directory once its writer has ended.
class PendingFile {
 public:
  // Owner-only, in that directory.
  static Result<PendingFile> Create(std::string_view directory);
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  ~PendingFile();

  File& Content() { return file_; }

  // Gives the file its permissions, as the file-creation mask leaves them, and then the name, which must not exist yet
  // (the error then passes IsExist). The file stays open for reading.
  Status Link(std::string_view path, mode_t permissions);

 private:
  PendingFile(File file, std::string temporaryName)
      : file_(std::move(file)), temporaryName_(std::move(temporaryName)) {}
  void discard();

  File file_;
  std::string temporaryName_;  // empty for an unnamed file, and once linked
};

}  // namespace qx::os
