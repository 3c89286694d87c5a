#pragma once

#include <string_view>

#include "base/result/result.h"
#include "terminal/qxio/io.h"

namespace qx::command {

// For a step that follows a change which stays. When the step has failed, tells the user what is `done` all the same,
// if anything. The failure is passed on as it is, so that it keeps its message and its exit code.
Status ReportHalfway(const qxio::IO& io, std::string_view done, Status step);

}  // namespace qx::command
