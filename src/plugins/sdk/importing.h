#pragma once

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "base/os/path.h"
#include "base/result/result.h"
#include "base/time/time.h"
#include "plugins/sdk/diagnostics.h"
#include "plugins/sdk/names.h"

namespace qx::json {
class Reader;
class Writer;
}  // namespace qx::json

namespace qx::sdk {

struct ImportInput {
  std::string HomeDir;
  std::string RootDir;  // absolute paths are read below it; empty leaves them as they are
  std::string OS;       // "linux", "darwin"

  std::string FromHomeDir(const auto&... parts) const { return path::Join(HomeDir, parts...); }
  std::string FromRootDir(const auto&... parts) const { return path::Join(RootDir, parts...); }

  static void Describe(auto& self, auto& field) {
    field("HomeDir", self.HomeDir);
    field("RootDir", self.RootDir);
    field("OS", self.OS);
  }
};

struct ImportCandidate {
  FieldValues Fields;
  std::string NameHint;  // tells it from the others, such as a profile's name
  std::optional<time::Time> ExpiresAt;

  // Compares the fields only. A name that the other lacks counts as empty there, so this is not symmetric.
  bool Equal(const ImportCandidate& other) const;

  static void Describe(auto& self, auto& field) {
    field("Fields", self.Fields);
    field("NameHint", self.NameHint);
    field("ExpiresAt", self.ExpiresAt);
  }
};

// A place that is neither a variable nor a file, such as a keyring.
struct CustomSource {
  std::string Type;
  std::vector<std::string> Value;

  static void Describe(auto& self, auto& field) {
    field("Type", self.Type);
    field("Value", self.Value);
  }
};

// Where an attempt looked; one of the three is filled.
struct ImportSource {
  std::vector<std::string> Env;
  std::vector<std::string> Files;  // as the plugin wrote them, "~/" and all
  CustomSource Other;

  static void Describe(auto& self, auto& field) {
    field("Env", self.Env);
    field("Files", self.Files);
    field("Other", self.Other);
  }
};

struct ImportAttempt {
  std::vector<ImportCandidate> Candidates;
  ImportSource Source;
  sdk::Diagnostics Diagnostics;

  void AddCandidate(ImportCandidate candidate);
  void AddError(const Error& error);

  static void Describe(auto& self, auto& field) {
    field("Candidates", self.Candidates);
    field("Source", self.Source);
    field("Diagnostics", self.Diagnostics);
  }
};

struct ImportOutput {
  // A list, so that an importer may go on filling an attempt after it has made another.
  std::list<ImportAttempt> Attempts;

  ImportAttempt& NewAttempt(ImportSource source);

  // Those of all attempts, in order.
  std::vector<Diagnostic> Errors() const;
  std::vector<ImportCandidate> AllCandidates() const;

  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

}  // namespace qx::sdk
