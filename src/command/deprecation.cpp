/*
 * Prints a yellow box that names the old command and its replacement; a failed write is ignored
 * and can't fail the command.
 */
#include "command/deprecation.h"

#include "terminal/output/color.h"

namespace qx::command {

void PrintCommandDeprecationWarning(const qxio::IO& io, std::string_view deprecated, std::string_view replacement) {
  Ignore(output::PrintInBox(io.Stderr().UnsafeRaw(), output::kBoldYellow,
                            fmt::format("'{}' is deprecated.\nPlease use '{}' instead.", deprecated, replacement)));
}

}  // namespace qx::command
