#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/sdk/env_table.h"
#include "plugins/sdk/operations.h"

// Importers of the environment, and ways to combine importers. Those of files are in file.h and config_file.h.
namespace qx::importer {

// Runs every importer, whatever the earlier ones found.
sdk::Importer TryAll(std::initializer_list<sdk::Importer> importers);
sdk::Importer MacOnly(sdk::Importer importer);
sdk::Importer LinuxOnly(sdk::Importer importer);

// Makes no attempt.
sdk::Importer NoOp();

// One attempt for all the variables, with one candidate of those that are not empty, if there are any.
sdk::Importer TryEnvVarPair(sdk::EnvTable table);

// An attempt for each variable, any of which may hold the field.
sdk::Importer TryAllEnvVars(sdk::FieldName field, std::initializer_list<std::string_view> variables);

// Nothing for "default", and a long name cut short.
std::string SanitizeNameHint(std::string_view name);

}  // namespace qx::importer
