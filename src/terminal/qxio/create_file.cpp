#include "terminal/qxio/create_file.h"

#include "core/safety/safety.h"
#include "state/ask/line.h"

namespace qx::qxio {

Status ConfirmOverwrite(std::string_view path, const IO& io) {
  const Result<Interactive> terminal = io.HasInteractive();
  if (!terminal.ok()) return ErrCannotPrompt;
  SafeWriter out = terminal->Out();
  const std::string question = fmt::format("File {} already exists, overwrite it? [Y/n] ", path);
  if (QX_TRY(ask::ProcessYesNoReturnPromptRW(question, terminal->In(), out), "could not prompt")) return {};
  Ignore(io.Stderr().Write("Aborting.\n"));
  return ErrAborted;
}

Result<os::File> CreateFile(std::string_view path, mode_t mode, const IO& io, bool force) {
  const mode_t permissions = mode & 0777;
  Result<os::File> created = safety::CreateFile(path, permissions);
  if (created.ok() || !os::IsExist(created.error())) return created;
  if (!force) QX_TRY(ConfirmOverwrite(path, io));
  QX_TRY(os::Remove(path), "could not delete existing file");
  return safety::CreateFile(path, permissions);
}

}  // namespace qx::qxio
