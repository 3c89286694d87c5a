#pragma once

#include <optional>
#include <string_view>

namespace qx::request {

enum class HttpMethod { kGet, kPost, kPut, kDelete, kPatch };

std::string_view String(HttpMethod method);

// The method with exactly that upper-case name.
std::optional<HttpMethod> FindHttpMethod(std::string_view name);

// The same, with GET for any other text.
HttpMethod InitHttpMethod(std::string_view name);

}  // namespace qx::request
