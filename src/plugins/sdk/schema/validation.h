#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plugins/sdk/schema/plugin.h"

// Checks that plugin authors run on their definitions.
namespace qx::schema {

enum class ValidationSeverity { kError, kWarning };

// "error" or "warning".
std::string_view SeverityName(ValidationSeverity severity);

struct ValidationCheck {
  std::string Description;
  bool Assertion = false;  // whether it passed
  ValidationSeverity Severity = ValidationSeverity::kError;
};

struct ValidationReport {
  std::string Heading;
  std::vector<ValidationCheck> Checks;

  void AddCheck(ValidationCheck check);
  bool IsValid() const;    // every check passed, the warnings too
  bool HasErrors() const;  // a check failed that is more than a warning
};

// Each looks at its own record only.
ValidationReport Validate(const Plugin& plugin);
ValidationReport Validate(const CredentialType& credential);
ValidationReport Validate(const Executable& executable);
ValidationReport Validate(const CredentialUsage& usage);

// The reports of the plugin, its credential types, and each executable followed by its usages.
std::vector<ValidationReport> DeepValidate(const Plugin& plugin);

// A word passes with an ASCII capital anywhere in it.
bool IsTitleCaseWord(std::string_view word);
bool IsTitleCaseString(std::string_view text);

bool NoDuplicateCredentials(const Plugin& plugin);
bool HasNoDuplicateFieldNames(const CredentialType& credential);
bool AreCredentialUsagesUniquelyIdentifiable(const Executable& executable);

}  // namespace qx::schema
