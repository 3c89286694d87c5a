#include "terminal/output/secret_reference.h"

#include <fmt/core.h>

namespace qx::output {

std::string SecretReference::String() const {
  if (Section.empty()) return fmt::format("qx://{}/{}/{}", Vault, Item, FieldOrFile);
  return fmt::format("qx://{}/{}/{}/{}", Vault, Item, Section, FieldOrFile);
}

}  // namespace qx::output
