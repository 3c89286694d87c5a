/*
 * Sends a finished result to a file or to standard output, and adds the documentation link to a
 * help text.
 */
#include "command/references/delivery.h"

#include "core/settings/settings.h"

namespace qx::command {

Status Delivery::Write(const qxio::IO& io, std::string bytes, bool endLine) {
  // Returning here keeps the added line break out of files.
  if (outFile_.IsSet()) return outFile_.Save(io, bytes);
  if (endLine && !bytes.ends_with('\n')) bytes += '\n';
  // A terminal gets the filtering writer, while a pipe or redirected file gets the exact bytes.
  QX_TRY(io.IsOutputTTY() ? io.Stdout().Write(bytes) : io.StdoutFile().Write(bytes));
  printed_ = true;
  return {};
}

std::string WithReferenceDocumentation(std::string_view help) {
  return fmt::format("{}\n\nLearn more about secret references and their query parameters:\n{}/cli/secret-references/",
                     help, settings::kDocumentationURL);
}

}  // namespace qx::command
