/*
 * Lowercases the value once and compares it whole, so "YES" and "yes" match alike, while an empty
 * value or another word gives nullopt.
 */
#include "core/env/env.h"

#include <string>

#include "base/os/env.h"
#include "base/text/unicode.h"

namespace qx::env {

std::optional<bool> OptionalBool(std::string_view name) {
  const std::string value = text::ToLower(os::Getenv(name));
  if (value == "1" || value == "true" || value == "on" || value == "yes") return true;
  if (value == "0" || value == "false" || value == "off" || value == "no") return false;
  return std::nullopt;
}

}  // namespace qx::env
