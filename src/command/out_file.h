#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/os/pending_file.h"
#include "base/result/result.h"
#include "platform/cli/flags.h"
#include "terminal/flag/file_mode.h"
#include "terminal/qxio/io.h"

namespace qx::command {

// The file in which a command saves its result instead of printing it.
struct OutFile {
  std::string Path;  // empty for standard output
  flag::FileMode Mode;
  bool Force = false;
  bool Wrote = false;  // whether the file is in place, even if a later step then failed

  // --out-file, with that help, and --file-mode.
  void AddPathFlags(cli::FlagSet& flags, std::string usage);
  // The same and --force.
  void AddFlags(cli::FlagSet& flags, std::string usage);

  bool IsSet() const { return !Path.empty(); }

  // Writes the exact bytes and gives the absolute path; nothing when the user chose to keep an existing file.
  Result<std::optional<std::string>> Write(const qxio::IO& io, std::string_view content);
  // The same, printing the path.
  Status Save(const qxio::IO& io, std::string_view content);

  // Write and Save for content that is already complete in a file beside the path, which is linked into place.
  Result<std::optional<std::string>> Place(const qxio::IO& io, os::PendingFile& content);
  Status SavePlaced(const qxio::IO& io, os::PendingFile& content);
};

}  // namespace qx::command
