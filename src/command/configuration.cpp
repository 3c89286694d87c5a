#include "command/configuration.h"

namespace qx::command {

Result<std::shared_ptr<config::Config>> LoadConfig(const qxio::IO& io, std::string_view directory) {
  if (!directory.empty()) {
    Ignore(io.Stderr().Print("Using configuration at non-standard location {}\n", Quote(directory)));
  }
  return config::Load(directory);
}

}  // namespace qx::command
