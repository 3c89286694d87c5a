#include "terminal/qxio/create_file.h"

#include "base/os/path.h"
#include "core/safety/safety.h"
#include "state/ask/line.h"

namespace qx::qxio {
namespace {

// Root could replace /dev/null or the link /dev/stdout, and would leave a secret in their place.
bool isDevice(std::string_view path) {
  const mode_t mode = os::Lstat(path).value_or({}).Mode;
  return S_ISCHR(mode) || S_ISBLK(mode) || path::Resolve(path::Dir(path)).value_or("") == "/dev";
}

}  // namespace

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
  std::optional<os::File> file;
  const auto create = [&]() -> Status {
    file = QX_TRY(safety::CreateFile(path, mode & 0777));
    return {};
  };
  // Written through once it is open, so the old file has to go first.
  QX_TRY(CreateExclusively(path, io, force, create, [&]() -> Status {
    QX_TRY(os::Remove(path), "could not delete existing file");
    return create();
  }));
  return std::move(*file);
}

Status CreateExclusively(std::string_view path, const IO& io, bool force, const std::function<Status()>& create,
                         const std::function<Status()>& replace) {
  const Status created = create();
  if (created.ok() || !os::IsExist(created.error())) return created;
  if (isDevice(path)) return Fail("cannot replace {}: it is a device", path);
  if (!force) QX_TRY(ConfirmOverwrite(path, io));
  return replace();
}

}  // namespace qx::qxio
