#include "plugins/sdk/provisioning.h"

namespace qx::sdk {

const std::string* ProvisionInput::FindField(std::string_view name) const {
  const auto found = ItemFields.find(name);
  return found == ItemFields.end() ? nullptr : &found->second;
}

std::string ProvisionInput::Field(std::string_view name) const {
  const std::string* value = FindField(name);
  return value == nullptr ? "" : *value;
}

void ProvisionOutput::AddEnvVar(std::string_view name, std::string_view value) {
  Environment[std::string(name)] = value;
}

void ProvisionOutput::AddFile(std::string_view path, OutputFile file) { Files[std::string(path)] = std::move(file); }

void ProvisionOutput::AddSecretFile(std::string_view path, std::string contents) {
  AddFile(path, {std::move(contents)});
}

void ProvisionOutput::AddNonSecretFile(std::string_view path, std::string contents) {
  AddFile(path, {std::move(contents)});
}

void ProvisionOutput::AddArgs(const std::vector<std::string>& words) {
  CommandLine.insert(CommandLine.end(), words.begin(), words.end());
}

void ProvisionOutput::PrependArgs(const std::vector<std::string>& words) {
  CommandLine.insert(CommandLine.begin() + (CommandLine.empty() ? 0 : 1), words.begin(), words.end());
}

void ProvisionOutput::AddError(const Error& error) { Diagnostics.Errors.push_back({error.Message()}); }

}  // namespace qx::sdk
