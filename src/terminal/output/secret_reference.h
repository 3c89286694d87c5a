#pragma once

#include <string>
#include <vector>

namespace qx::output {

struct QueryParameter {
  std::string Key;
  std::string Value;

  bool operator==(const QueryParameter&) const = default;
};

// qx://vault/item/[section/]field[?key=value&...]
struct SecretReference {
  std::string Vault;
  std::string Item;
  std::string Section;
  std::string FieldOrFile;
  std::vector<QueryParameter> Parameters;  // in the order written

  // Without the parameters.
  std::string String() const;

  bool operator==(const SecretReference&) const = default;
};

}  // namespace qx::output
