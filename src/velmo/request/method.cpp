/*
 * Turns methods into names and back by position, so kNames has to keep the order of HttpMethod.
 */
#include "velmo/request/method.h"

#include <algorithm>
#include <array>

namespace qx::request {
namespace {

constexpr std::array<std::string_view, 5> kNames = {"GET", "POST", "PUT", "DELETE", "PATCH"};

}  // namespace

std::string_view String(HttpMethod method) { return kNames[static_cast<size_t>(method)]; }

std::optional<HttpMethod> FindHttpMethod(std::string_view name) {
  const auto found = std::find(kNames.begin(), kNames.end(), name);
  if (found == kNames.end()) return std::nullopt;
  // "PUT" is found at 2, the value of kPut.
  return static_cast<HttpMethod>(found - kNames.begin());
}

// Lower-case "post" gives GET too.
HttpMethod InitHttpMethod(std::string_view name) { return FindHttpMethod(name).value_or(HttpMethod::kGet); }

}  // namespace qx::request
