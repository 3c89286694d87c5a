#include "command/halfway.h"

namespace qx::command {

Status ReportHalfway(const qxio::IO& io, std::string_view done, Status step) {
  if (!step && !done.empty()) Ignore(io.Stderr().Print("Only partly done: {}.\n", done));
  return step;
}

}  // namespace qx::command
