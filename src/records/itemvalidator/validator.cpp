/*
 * Runs the two stages of item validation in order and turns their messages into a report or an
 * error.
 */
#include "records/itemvalidator/validator.h"

#include "core/errors/errors.h"
#include "records/itemvalidator/rules.h"
#include "records/itemvalidator/structure.h"
#include "records/local/item.h"

namespace qx::itemvalidator {

bool ItemValidator::Validate(const json::Value& item) {
  for (std::string& message : ValidateStructure(item)) errors_.push_back(std::move(message));
  // The value rules presuppose a sound shape, so they run only if there is no message yet, and the
  // assignment therefore discards none.
  if (errors_.empty()) errors_ = ValidateValues(item);
  return errors_.empty();
}

std::string ItemValidator::String() const {
  if (errors_.empty()) return "[ItemValidator] is Ok";
  // No rule gives a mere warning, but the count is part of the report.
  std::string report = fmt::format("[ItemValidator] has found {} errors, 0 warnings: \nErrors:", errors_.size());
  for (size_t index = 0; index < errors_.size(); ++index) {
    // Doubled braces print as single ones, so two messages come out as "{1. first}, {2. second}".
    report += fmt::format("{}{{{}. {}}}", index > 0 ? ", " : "", index + 1, errors_[index]);
  }
  return report;
}

Status ValidateVaultItem(const local::DecryptedVaultItem& item) {
  ItemValidator validator;
  // The item is converted to JSON first, so the names in a message are its JSON keys.
  if (validator.Validate(json::ToValue(item))) return {};
  return errors::WrapValidationError(Fail("Couldn't validate the item: {}", Quote(validator.String())),
                                     "validateVaultItem failed to Validate");
}

}  // namespace qx::itemvalidator
