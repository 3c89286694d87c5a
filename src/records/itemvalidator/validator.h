#pragma once

#include <string>
#include <vector>

#include "base/json/value.h"
#include "base/result/result.h"

namespace qx::local {
struct DecryptedVaultItem;
}

namespace qx::itemvalidator {

// Checks the JSON form of an item before it is stored: first its shape and then, if that is sound, its values. Keys
// that it does not know are never looked at. Messages add up, so one validator serves one item.
class ItemValidator {
 public:
  bool Validate(const json::Value& item);

  const std::vector<std::string>& Errors() const { return errors_; }

  // The report, for a user who has to mend the item.
  std::string String() const;

 private:
  std::vector<std::string> errors_;
};

// Runs a fresh validator over the item; its report comes back as a validation error.
Status ValidateVaultItem(const local::DecryptedVaultItem& item);

}  // namespace qx::itemvalidator
