#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sandbox/service/route.h"

namespace qx::sandbox {

// For a route whose change the log records, as its last check. With the log on, the body's "trustLogEntry" must be the
// next entry, signed by the caller, with one action of that kind for each subject; it is then appended. With the log
// off, or without subjects, there must be no entry.
Status LogChange(Call& call, std::string_view kind, const std::vector<std::string>& subjects);

}  // namespace qx::sandbox
