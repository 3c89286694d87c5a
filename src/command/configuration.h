#pragma once

#include <memory>
#include <string_view>

#include "base/result/result.h"
#include "state/config/config.h"
#include "terminal/qxio/io.h"

namespace qx::command {

// The configuration of that directory, or of the default one for "", under the desktop app's settings. It does not
// install it.
Result<std::shared_ptr<config::Config>> LoadConfig(const qxio::IO& io, std::string_view directory);

}  // namespace qx::command
