#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/result/result.h"
#include "records/decryptedvaultitem/field.h"
#include "records/decryptedvaultitem/overview.h"

// What the layers that parse a user's references and edits hand to an item.
namespace qx::local {

struct DecryptedVaultItem;

class FieldReference {
 public:
  virtual ~FieldReference() = default;

  virtual std::string Field() const = 0;
  virtual std::string String() const = 0;
  // The positions of the matching fields, ascending.
  virtual std::vector<size_t> Match(std::span<const decryptedvaultitem::ItemField> fields) const = 0;
};

class FieldModification {
 public:
  virtual ~FieldModification() = default;

  // For DecryptedVaultItem::Update, which makes sure of the details and looks after history and strength.
  virtual Status Apply(DecryptedVaultItem& item) const = 0;
  // Above 0 only when the modification sets a generated password.
  virtual double GetPasswordEntropy() const = 0;
};

class URLReference {
 public:
  virtual ~URLReference() = default;

  virtual std::string String() const = 0;
  // The positions of the matching entries, ascending.
  virtual std::vector<size_t> Match(std::span<const decryptedvaultitem::VaultItemURL> urls) const = 0;
};

class URLModification {
 public:
  virtual ~URLModification() = default;

  virtual Status Apply(decryptedvaultitem::VaultItemOverview& overview) const = 0;
};

// A reference matches more than one field.
struct TooManyFilesOrFieldsFoundError : ErrorDetail {
  TooManyFilesOrFieldsFoundError(std::string reference, std::vector<decryptedvaultitem::ItemField> matches)
      : FieldOrFileReference(std::move(reference)), MatchedFields(std::move(matches)) {}
  std::string Message() const override;

  std::string FieldOrFileReference;
  std::vector<decryptedvaultitem::ItemField> MatchedFields;
};

}  // namespace qx::local
