#pragma once

#include <string>
#include <vector>

#include "plugins/sdk/names.h"

namespace qx::sdk {

struct EnvVar {
  std::string Name;
  FieldName Field;
};

// Which variable holds which field. One table serves a plugin's provisioner and its importer.
using EnvTable = std::vector<EnvVar>;

}  // namespace qx::sdk
