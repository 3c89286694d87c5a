#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/local/item_edit.h"

namespace qx::input {

// The autofill URLs with exactly that label.
struct URLReference : local::URLReference {
  explicit URLReference(std::string label) : Label(std::move(label)) {}

  std::string String() const override { return Label; }
  std::vector<size_t> Match(std::span<const decryptedvaultitem::VaultItemURL> urls) const override;

  std::string Label;
};

// Adds, changes, promotes or deletes one autofill URL: <url>, <label>[[primary]][=<url>] or <label>[delete]
struct URLAssignment : local::URLModification {
  explicit URLAssignment(URLReference reference) : Reference(std::move(reference)) {}

  // Sees to it that the primary URL is one of the entries.
  Status Apply(decryptedvaultitem::VaultItemOverview& overview) const override;

  URLReference Reference;
  std::optional<std::string> URL;
  bool DeleteURL = false;
  bool Primary = false;
};

Result<std::vector<URLAssignment>> ParseURLAssignments(std::span<const std::string> statements, bool creating);

}  // namespace qx::input
