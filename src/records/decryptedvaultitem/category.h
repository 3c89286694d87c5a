#pragma once

#include <string_view>

// The category codes that have rules of their own.
namespace qx::category {

inline constexpr std::string_view kLogin = "001";
inline constexpr std::string_view kCreditCard = "002";
inline constexpr std::string_view kSecureNote = "003";
inline constexpr std::string_view kIdentity = "004";
inline constexpr std::string_view kPassword = "005";
inline constexpr std::string_view kDocument = "006";
inline constexpr std::string_view kDatabase = "102";
inline constexpr std::string_view kAPICredential = "112";
inline constexpr std::string_view kSSHKey = "114";

constexpr bool IsLoginOrPassword(std::string_view code) { return code == kLogin || code == kPassword; }

}  // namespace qx::category
