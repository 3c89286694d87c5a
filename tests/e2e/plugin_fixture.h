#pragma once

#include "e2e/harness.h"

namespace qx::e2e {

// For tests that run a tool, real or scripted, through `qx plugin run`:
//   UseAsDefault("psql", AddCredential("Orders", {{"host", "127.0.0.1"}, {"user", "app"}, {"password", "pw"}}));
//   EXPECT_EQ(RunTool({"psql", "-Atc", "select 1"}).Out, "1\n");
class PluginTest : public QxTest {
 protected:
  using Fields = std::vector<std::pair<std::string, std::string>>;  // labels and values

  PluginTest();

  // An item of the Production vault; gives its ID. This also starts the desktop app, which such calls demand.
  // An otpauth:// value makes a one-time-password field.
  std::string AddCredential(std::string_view title, const Fields& fields);

  // Makes that item the command's global default, or that of a directory below the home directory. The profile names
  // no credential type, so that of the executable's first usage applies. Gives the profile's path.
  std::string UseAsDefault(std::string_view command, std::string_view itemID, std::string_view directory = {});

  // A bash script that comes before any real program of that name.
  void InstallTool(std::string_view name, std::string_view script);

  Outcome RunTool(Args commandLine, std::string_view input = {});

  const std::string ConfigDir = Home + "/.config/qx";
};

}  // namespace qx::e2e
