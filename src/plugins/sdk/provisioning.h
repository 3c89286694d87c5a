#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/os/path.h"
#include "base/result/result.h"
#include "plugins/sdk/cache.h"
#include "plugins/sdk/diagnostics.h"
#include "plugins/sdk/names.h"

namespace qx::sdk {

struct ProvisionInput {
  std::string HomeDir;
  std::string TempDir;  // private to this run
  bool DryRun = false;
  CacheState Cache;
  FieldValues ItemFields;  // a field that the item lacks is absent

  // The value of an item field: null, or empty, when the item lacks it.
  const std::string* FindField(std::string_view name) const;
  std::string Field(std::string_view name) const;

  std::string FromHomeDir(const auto&... parts) const { return path::Join(HomeDir, parts...); }
  std::string FromTempDir(const auto&... parts) const { return path::Join(TempDir, parts...); }

  static void Describe(auto& self, auto& field) {
    field("HomeDir", self.HomeDir);
    field("TempDir", self.TempDir);
    field("DryRun", self.DryRun);
    field("Cache", self.Cache);
    field("ItemFields", self.ItemFields);
  }
};

struct OutputFile {
  std::string Contents;

  static void Describe(auto& self, auto& field) { field("Contents", self.Contents, json::kBase64); }
};

// Nothing of an output with errors is applied.
struct ProvisionOutput {
  std::map<std::string, std::string> Environment;
  std::vector<std::string> CommandLine;     // on entry the user's own, command word first
  std::map<std::string, OutputFile> Files;  // by path; a leading "~" is the home directory
  CacheOperations Cache;
  sdk::Diagnostics Diagnostics;

  // A variable or file replaces an earlier one of the same name.
  void AddEnvVar(std::string_view name, std::string_view value);
  void AddFile(std::string_view path, OutputFile file);
  // These two behave alike and only state the intent.
  void AddSecretFile(std::string_view path, std::string contents);
  void AddNonSecretFile(std::string_view path, std::string contents);

  // At the end of the command line, or directly after its command word.
  void AddArgs(const std::vector<std::string>& words);
  void PrependArgs(const std::vector<std::string>& words);

  void AddError(const Error& error);

  static void Describe(auto& self, auto& field) {
    field("Environment", self.Environment);
    field("CommandLine", self.CommandLine);
    field("Files", self.Files);
    field("Cache", self.Cache);
    field("Diagnostics", self.Diagnostics);
  }
};

struct DeprovisionInput {
  std::string HomeDir;
  std::string TempDir;
  bool DryRun = false;

  static void Describe(auto& self, auto& field) {
    field("HomeDir", self.HomeDir);
    field("TempDir", self.TempDir);
    field("DryRun", self.DryRun);
  }
};

struct DeprovisionOutput {
  sdk::Diagnostics Diagnostics;

  static void Describe(auto& self, auto& field) { field("Diagnostics", self.Diagnostics); }
};

}  // namespace qx::sdk
