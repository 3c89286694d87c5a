#pragma once

#include <string>
#include <vector>

#include "base/json/value.h"

namespace qx::itemvalidator {

// What is wrong with the shape of an item: required keys that are missing, and known keys of the wrong kind.
std::vector<std::string> ValidateStructure(const json::Value& item);

// "string", "number" and so on; empty for null.
std::string_view KindOf(const json::Value& value);

}  // namespace qx::itemvalidator
