#pragma once

#include <string>
#include <vector>

namespace qx::sdk {

// A failure of an operation. Its message is shown to the user as it stands, so it must hold no secret.
struct Diagnostic {
  std::string Message;

  static void Describe(auto& self, auto& field) { field("Message", self.Message); }
};

struct Diagnostics {
  std::vector<Diagnostic> Errors;

  static void Describe(auto& self, auto& field) { field("Errors", self.Errors); }
};

}  // namespace qx::sdk
