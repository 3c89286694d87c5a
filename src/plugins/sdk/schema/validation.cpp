#include "plugins/sdk/schema/validation.h"

#include <algorithm>
#include <set>

#include "base/list/list.h"
#include "base/text/strings.h"

namespace qx::schema {
namespace {

using std::ranges::all_of;
using std::ranges::any_of;

constexpr auto kWarning = ValidationSeverity::kWarning;
constexpr size_t kMaxPluginNameSize = 20;

bool haveDistinctIDs(const auto& records) {
  std::set<std::string> seen;
  return all_of(records, [&](const auto& record) { return seen.insert(record.ID()).second; });
}

bool hasValidComposition(const CredentialField& field) {
  if (!field.Composition) return true;
  const Charset& set = field.Composition->Charset;
  return set.Uppercase || set.Lowercase || set.Digits || set.Symbols || !set.Specific.empty();
}

bool isPluginID(std::string_view name) {
  return !name.empty() && all_of(name, [](char c) { return text::IsAsciiLower(c) || text::IsDigit(c); });
}

bool definesAllItUses(const Plugin& plugin) {
  const auto isDefined = [&](const CredentialUsage& usage) {
    return usage.Name.empty() || list::Contains(plugin.Credentials, usage.Name, &CredentialType::Name);
  };
  return all_of(plugin.Executables, [&](const Executable& executable) { return all_of(executable.Uses, isDefined); });
}

}  // namespace

std::string_view SeverityName(ValidationSeverity severity) { return severity == kWarning ? "warning" : "error"; }

void ValidationReport::AddCheck(ValidationCheck check) { Checks.push_back(std::move(check)); }

bool ValidationReport::IsValid() const { return all_of(Checks, &ValidationCheck::Assertion); }

bool ValidationReport::HasErrors() const {
  return any_of(Checks, [](const ValidationCheck& check) { return !check.Assertion && check.Severity != kWarning; });
}

ValidationReport Validate(const Plugin& plugin) {
  return {
      "Plugin: " + plugin.Name,
      {
          {"Has plugin name set", !plugin.Name.empty()},
          {"Plugin name only using lowercase characters or digits", isPluginID(plugin.Name)},
          {"Plugin name not longer than 20 characters", plugin.Name.size() <= kMaxPluginNameSize},
          {"Has platform name set", !plugin.Platform.Name.empty()},
          {"Has platform homepage URL set", !plugin.Platform.Homepage.empty()},
          {"Has a credential type or executable defined", !plugin.Credentials.empty() || !plugin.Executables.empty()},
          {"Has no more than one credential type defined. Plugins with multiple credential types are not supported yet",
           plugin.Credentials.size() <= 1},
          {"Credentials referenced in executables are included in the same plugin definition",
           definesAllItUses(plugin)},
          {"Credentials are uniquely identifiable inside a plugin", NoDuplicateCredentials(plugin)},
      },
  };
}

ValidationReport Validate(const CredentialType& credential) {
  const auto& fields = credential.Fields;
  return {
      "Credential: " + credential.Name,
      {
          {"Has name set", !credential.Name.empty()},
          {"Name is using title case", IsTitleCaseString(credential.Name)},
          {"Has documentation URL set", !credential.DocsURL.empty(), kWarning},
          {"Has management URL set", !credential.ManagementURL.empty(), kWarning},
          {"Has at least 1 field", !fields.empty()},
          {"All fields have name set", all_of(fields, [](const auto& field) { return !field.Name.empty(); })},
          {"All field names are using title case", all_of(fields, IsTitleCaseString, &CredentialField::Name)},
          {"All fields have a description set",
           all_of(fields, [](const auto& field) { return !field.MarkdownDescription.empty(); })},
          {"All specified value compositions are valid", all_of(fields, hasValidComposition)},
          {"Has at least 1 field that is secret", any_of(fields, &CredentialField::Secret)},
          {"Has no duplicate field names", HasNoDuplicateFieldNames(credential)},
          {"Has a provisioner set", credential.DefaultProvisioner != nullptr},
          {"Has an importer set", credential.Importer != nullptr, kWarning},
      },
  };
}

ValidationReport Validate(const Executable& executable) {
  return {
      "Executable: " + executable.Name,
      {
          {"Has name set", !executable.Name.empty()},
          {"Has documentation URL set", !executable.DocsURL.empty(), kWarning},
          {"Has specified which commands need authentication", executable.NeedsAuth != nullptr, kWarning},
          {"Has executable command set", !executable.Runs.empty()},
          {"Has a credential type defined", !executable.Uses.empty()},
          {"Credential usage definitions are uniquely identifiable inside an executable",
           AreCredentialUsagesUniquelyIdentifiable(executable)},
      },
  };
}

ValidationReport Validate(const CredentialUsage& usage) {
  const auto& selection = usage.SelectFrom;
  const bool named = !usage.Name.empty();
  return {
      "Credential usage " + usage.ID(),
      {
          {"If defined, a credential reference must have at least a `Name`",
           named || (usage.Plugin.empty() && usage.Provisioner == nullptr)},
          {"If defined, a credential selection must have its `ID` and `IncludeAllCredentials` set",
           !selection || (!selection->ID.empty() && selection->IncludeAllCredentials)},
          {"Credential usage has either a credential reference or selection defined, but not both",
           named != selection.has_value()},
      },
  };
}

std::vector<ValidationReport> DeepValidate(const Plugin& plugin) {
  std::vector<ValidationReport> reports = {Validate(plugin)};
  for (const CredentialType& credential : plugin.Credentials) reports.push_back(Validate(credential));
  for (const Executable& executable : plugin.Executables) {
    reports.push_back(Validate(executable));
    for (const CredentialUsage& usage : executable.Uses) {
      ValidationReport& report = reports.emplace_back(Validate(usage));
      report.Heading = fmt::format("Executable {}: {}", executable.Name, report.Heading);
    }
  }
  return reports;
}

bool IsTitleCaseWord(std::string_view word) { return !text::Contains(word, ' ') && any_of(word, text::IsAsciiUpper); }

bool IsTitleCaseString(std::string_view text) { return all_of(text::Split(text, " "), IsTitleCaseWord); }

bool NoDuplicateCredentials(const Plugin& plugin) { return haveDistinctIDs(plugin.Credentials); }

bool HasNoDuplicateFieldNames(const CredentialType& credential) {
  std::set<std::string> seen;
  const auto isNew = [&](const std::string& name) { return seen.insert(name).second; };
  return all_of(credential.Fields, [&](const CredentialField& field) {
    return isNew(field.Name) && all_of(field.AlternativeNames, isNew);
  });
}

bool AreCredentialUsagesUniquelyIdentifiable(const Executable& executable) { return haveDistinctIDs(executable.Uses); }

}  // namespace qx::schema
