#include "plugins/sdk/importer/importer.h"

#include "base/os/env.h"
#include "base/text/unicode.h"
#include "plugins/sdk/importer/source.h"

namespace qx::importer {
namespace {

constexpr size_t kMaxHintSize = 24;

sdk::Importer onlyOn(std::string_view system, sdk::Importer importer) {
  return [system, importer = std::move(importer)](const sdk::ImportInput& in, sdk::ImportOutput& out) {
    if (in.OS == system) importer(in, out);
  };
}

void tryVariables(const sdk::EnvTable& table, sdk::ImportOutput& out) {
  std::vector<std::string> names;
  sdk::FieldValues fields;
  for (const auto& [name, field] : table) {
    names.push_back(name);
    if (std::string value = os::Getenv(name); !value.empty()) fields[field] = std::move(value);
  }
  sdk::ImportAttempt& attempt = out.NewAttempt(SourceEnvVars(std::move(names)));
  if (!fields.empty()) attempt.AddCandidate({std::move(fields)});
}

}  // namespace

sdk::Importer TryAll(std::initializer_list<sdk::Importer> importers) {
  return [kept = std::vector(importers)](const sdk::ImportInput& in, sdk::ImportOutput& out) {
    for (const sdk::Importer& importer : kept) importer(in, out);
  };
}

sdk::Importer MacOnly(sdk::Importer importer) { return onlyOn("darwin", std::move(importer)); }

sdk::Importer LinuxOnly(sdk::Importer importer) { return onlyOn("linux", std::move(importer)); }

sdk::Importer NoOp() { return TryAll({}); }

sdk::Importer TryEnvVarPair(sdk::EnvTable table) {
  return [table = std::move(table)](const sdk::ImportInput&, sdk::ImportOutput& out) { tryVariables(table, out); };
}

sdk::Importer TryAllEnvVars(sdk::FieldName field, std::initializer_list<std::string_view> variables) {
  return [field = std::move(field), names = std::vector<std::string>(variables.begin(), variables.end())](
             const sdk::ImportInput&, sdk::ImportOutput& out) {
    for (const std::string& name : names) tryVariables({{name, field}}, out);
  };
}

std::string SanitizeNameHint(std::string_view name) {
  if (name == "default") return "";
  if (name.size() <= kMaxHintSize) return std::string(name);
  return std::string(text::TruncateBytes(name, kMaxHintSize - 1)) + "…";
}

}  // namespace qx::importer
