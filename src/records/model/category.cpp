/*
 * Translates category codes into names by scanning a fixed table.
 */
#include "records/model/category.h"

#include <utility>

namespace qx::model {

// The returned view refers to static text and so outlives the argument.
std::string_view TemplateUUIDToString(std::string_view code) {
  // Codes are compared as whole texts, so "1" does not match "001". The table skips "113", which
  // therefore gives "Custom".
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"001", "Login"},    {"002", "CreditCard"},    {"003", "SecureNote"},           {"004", "Identity"},
      {"005", "Password"}, {"006", "Document"},      {"100", "SoftwareLicense"},      {"101", "BankAccount"},
      {"102", "Database"}, {"103", "DriverLicense"}, {"104", "OutdoorLicense"},       {"105", "Membership"},
      {"106", "Passport"}, {"107", "RewardProgram"}, {"108", "SocialSecurityNumber"}, {"109", "WirelessRouter"},
      {"110", "Server"},   {"111", "EmailAccount"},  {"112", "APICredential"},        {"114", "SSHKey"},
  };
  for (const auto& [known, name] : kNames) {
    if (known == code) return name;
  }
  return "Custom";
}

}  // namespace qx::model
