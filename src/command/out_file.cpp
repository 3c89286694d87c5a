#include "command/out_file.h"

#include "base/os/path.h"
#include "command/errors.h"
#include "terminal/qxio/create_file.h"

namespace qx::command {

void OutFile::AddPathFlags(cli::FlagSet& flags, std::string usage) {
  flags.Add("out-file", Path, std::move(usage), {.Short = 'o'});
  flags.Add("file-mode", Mode, "Set filemode for the output file. It is ignored without the --out-file flag.");
}

void OutFile::AddFlags(cli::FlagSet& flags, std::string usage) {
  AddPathFlags(flags, std::move(usage));
  flags.Add("force", Force, "Do not prompt for confirmation.", {.Short = 'f'});
}

namespace {

// Nothing when the user chose to keep the file that is there.
Result<bool> created(const Status& status) {
  if (status) return true;
  if (status.error().Is(qxio::ErrAborted)) return false;
  if (status.error().Is(qxio::ErrCannotPrompt)) return ErrCannotPromptForConfirmation;
  return status.error();
}

}  // namespace

// Written beside the path and named only once whole, so that a full disk or a size limit leaves no part of it.
Result<std::optional<std::string>> OutFile::Write(const qxio::IO& io, std::string_view content) {
  os::PendingFile file = QX_TRY(os::PendingFile::Create(Path));
  QX_TRY(file.Content().Write(content), "could not write to file at {}", Path);
  return Place(io, file);
}

Status OutFile::Save(const qxio::IO& io, std::string_view content) {
  const std::optional<std::string> written = QX_TRY(Write(io, content));
  return written ? io.Stdout().Print("{}\n", *written) : Status();
}

Result<std::optional<std::string>> OutFile::Place(const qxio::IO& io, os::PendingFile& content) {
  const Status linked = qxio::CreateExclusively(
      Path, io, Force, [&] { return content.Link(Path, Mode.Value()); },
      [&] { return content.Replace(Path, Mode.Value()); });
  if (!QX_TRY(created(linked))) return std::nullopt;
  Wrote = true;
  QX_TRY(content.Content().Close(), "could not close file {}", Path);
  return QX_TRY(path::Abs(Path), "could not get absolute path from {}", Path);
}

Status OutFile::SavePlaced(const qxio::IO& io, os::PendingFile& content) {
  const std::optional<std::string> written = QX_TRY(Place(io, content));
  return written ? io.Stdout().Print("{}\n", *written) : Status();
}

}  // namespace qx::command
