#pragma once

#include <string>
#include <vector>

#include "plugins/sdk/importing.h"

namespace qx::importer {

inline sdk::ImportSource SourceEnvVars(std::vector<std::string> names) { return {.Env = std::move(names)}; }

inline sdk::ImportSource SourceFile(std::string path) { return {.Files = {std::move(path)}}; }

inline sdk::ImportSource SourceOther(std::string type, std::string value) {
  return {.Other = {std::move(type), {std::move(value)}}};
}

}  // namespace qx::importer
