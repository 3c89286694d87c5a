#include "secrets/refsyntax/reference.h"

#include "fuzz/fuzz.h"

namespace qx::fuzz {

// A reference is printed in a form that names the same field.
void Run(std::string_view input) {
  Result<output::SecretReference> reference = refsyntax::ParseReference(input);
  if (!reference) return;
  std::string written = reference->String();
  for (const auto& [key, value] : reference->Parameters) written += fmt::format("?{}={}", key, value);
  REQUIRE(Must(refsyntax::ParseReference(written)) == *reference);
}

}  // namespace qx::fuzz
