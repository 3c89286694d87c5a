#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"

// Paths as text. Only Abs and Resolve ask the system.
namespace qx::path {

// The shortest equivalent path, without ".", "..", doubled or trailing slashes; "." for an empty one.
std::string Clean(std::string_view path);

// The elements that are not empty, joined and cleaned. A later absolute element does not replace the earlier ones.
std::string Join(std::initializer_list<std::string_view> elements);
std::string Join(const auto& first, const auto&... rest) { return Join({std::string_view(first), rest...}); }

std::string Base(std::string_view path);
std::string Dir(std::string_view path);
std::string Ext(std::string_view path);  // with its dot

constexpr bool IsAbs(std::string_view path) { return path.starts_with('/'); }
Result<std::string> Abs(std::string_view path);

// Absolute, with every symbolic link followed. The file must exist.
Result<std::string> Resolve(std::string_view path);

}  // namespace qx::path
