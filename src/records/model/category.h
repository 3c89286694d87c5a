#pragma once

#include <string_view>

namespace qx::model {

// The name of a category code, such as "Login" or "CreditCard"; "Custom" for any code without one.
std::string_view TemplateUUIDToString(std::string_view code);

}  // namespace qx::model
