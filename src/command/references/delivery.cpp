#include "command/references/delivery.h"

#include "base/os/path.h"
#include "command/errors.h"
#include "core/settings/settings.h"
#include "terminal/qxio/create_file.h"

namespace qx::command {

void Delivery::AddFlags(cli::FlagSet& flags, std::string outFileUsage) {
  flags.Add("out-file", outFile_, std::move(outFileUsage), {.Short = 'o'});
  flags.Add("file-mode", mode_, "Set filemode for the output file. It is ignored without the --out-file flag.");
  flags.Add("force", force_, "Do not prompt for confirmation.", {.Short = 'f'});
}

Status Delivery::Write(const qxio::IO& io, std::string bytes, bool endLine) {
  if (!outFile_.empty()) return writeFile(io, bytes);
  if (endLine && !bytes.ends_with('\n')) bytes += '\n';
  QX_TRY(io.IsOutputTTY() ? io.Stdout().Write(bytes) : io.StdoutFile().Write(bytes));
  wrote_ = true;
  return {};
}

Status Delivery::writeFile(const qxio::IO& io, std::string_view bytes) {
  Result<os::File> file = qxio::CreateFile(outFile_, mode_.Value(), io, force_);
  if (!file && file.error().Is(qxio::ErrAborted)) return {};
  if (!file && file.error().Is(qxio::ErrCannotPrompt)) return ErrCannotPromptForConfirmation;
  if (!file) return file.error();

  const Status written = file->Write(bytes);
  wrote_ = written || file->Stat().value_or({}).Size > 0;
  QX_TRY(written, "could not write to file at {}", outFile_);
  QX_TRY(file->Close(), "could not close file {}", outFile_);
  const std::string absolute = QX_TRY(path::Abs(outFile_), "could not get absolute path from {}", outFile_);
  return io.Stdout().Print("{}\n", absolute);
}

std::string WithReferenceDocumentation(std::string_view help) {
  return fmt::format("{}\n\nLearn more about secret references and their query parameters:\n{}/cli/secret-references/",
                     help, settings::kDocumentationURL);
}

}  // namespace qx::command
