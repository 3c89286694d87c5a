#pragma once

#include <string_view>

#include "base/result/result.h"
#include "secrets/refsyntax/resolve.h"
#include "terminal/credential_file/credential_file.h"

namespace qx::command {

// One value of `run --inject-file`, such as "source=app.tpl,destination=app.conf,file-mode=0640", with its source read
// or rendered. A template sees the variables of this process only.
Result<credential_file::File> ParseInjectFile(std::string_view value, refsyntax::SecretReader& client);

}  // namespace qx::command
