#pragma once

#include <string_view>

// The kinds of object that a flag or an argument may name, set where each is declared. A name is what the user typed,
// not an identity: the lookup behind each of these holds it to the record that it resolves to.
namespace qx::command::names {

inline constexpr std::string_view kVault = "vault";
inline constexpr std::string_view kItem = "item";  // a document included
inline constexpr std::string_view kGroup = "group";
inline constexpr std::string_view kUser = "user";
inline constexpr std::string_view kServiceAccount = "service account";
inline constexpr std::string_view kEnvironment = "Environment";
inline constexpr std::string_view kServer = "Zivizer server";
inline constexpr std::string_view kToken = "Zivizer token";
inline constexpr std::string_view kReference = "secret reference";  // a vault, an item and a field, by name
inline constexpr std::string_view kPluginItem = "plugin's item";

}  // namespace qx::command::names
