#pragma once

#include <string>

#include "base/result/result.h"
#include "records/model/templates.h"
#include "velmo/velmo.h"

namespace qx::command {

// The account's templates, without those from which qx cannot make an item.
Result<model::Templates> FetchSupportedTemplates(velmo::API& api);

// The names of the categories in three columns, for help texts.
std::string CategoryTable();

}  // namespace qx::command
