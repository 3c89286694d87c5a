#pragma once

#include <string>
#include <vector>

#include "base/json/value.h"

namespace qx::itemvalidator {

// What is wrong with the values of an item whose structure is sound.
std::vector<std::string> ValidateValues(const json::Value& item);

}  // namespace qx::itemvalidator
