#pragma once

#include "records/model/templates.h"

namespace qx::sandbox {

// One template for each category.
model::Templates StandardTemplates();

}  // namespace qx::sandbox
