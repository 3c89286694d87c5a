/*
 * Prepares a home in which tools run through qx: credentials go straight into the sandbox's
 * Production vault, profiles are written as JSON files, and scripted tools land in a bin directory
 * that leads PATH. A test adds a credential first and hands the ID it gets back to UseAsDefault;
 * RunTool then finds the profile from the working directory or the configuration.
 */
#include "e2e/plugin_fixture.h"

#include "base/json/record.h"
#include "base/os/path.h"
#include "records/decryptedvaultitem/category.h"

namespace qx::e2e {

PluginTest::PluginTest() {
  Env["SHELL"] = "/bin/bash";
  Env["PATH"] = Root / "bin" + ":" + Env["PATH"];
}

std::string PluginTest::AddCredential(std::string_view title, const Fields& fields) {
  App();
  json::Array stored;
  for (const auto& [label, value] : fields) {
    const std::string prefix = value.starts_with("otpauth://") ? "TOTP_" : "";
    stored.push_back(sandbox::FieldOf(prefix + sandbox::NewID(), label, "concealed", value));
  }
  return Box().Seed.PutItem(
      Box().Production, {.Category = std::string(category::kAPICredential),
                         .Overview = json::Object{{"title", title}},
                         .Details = json::Object{{"sections", json::Array{sandbox::SectionOf("main", "", stored)}}}});
}

std::string PluginTest::UseAsDefault(std::string_view command, std::string_view itemID, std::string_view directory) {
  const std::string account = Box().Service.Lock()->Account.UUID;
  const json::Value entry = json::Object{{"vault_id", Box().Production.UUID}, {"item_id", itemID}};
  const json::Value profile = json::Object{{"account_id", account}, {"credentials", json::Array{entry}}};

  // An empty directory selects ConfigDir/plugins, while "a/b" gives a/b/.qx/plugins below the home
  // directory.
  const std::string plugins = path::Join(directory.empty() ? ConfigDir : path::Join(Home, directory, ".qx"), "plugins");
  const std::string file = fmt::format("{}/{}.json", plugins, command);
  MUST(os::MkdirAll(plugins));
  MUST(os::WriteFile(file, json::Encode(profile)));
  return file;
}

void PluginTest::InstallTool(std::string_view name, std::string_view script) {
  Root.Write(path::Join("bin", name), fmt::format("#!/bin/bash\n{}\n", script), 0700);
}

Outcome PluginTest::RunTool(Args commandLine, std::string_view input) {
  // The separator keeps the tool's own options, such as -Atc, from being taken for options of qx.
  commandLine.insert(commandLine.begin(), {"plugin", "run", "--"});
  return Qx(commandLine, input);
}

}  // namespace qx::e2e
