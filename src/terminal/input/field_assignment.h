#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/local/item_edit.h"
#include "terminal/files/upload.h"
#include "terminal/input/field_reference.h"

namespace qx::input {

// Adds, changes or deletes one field: [<section>.]<field>[[<fieldType>]]=<value>
struct FieldAssignment : local::FieldModification {
  explicit FieldAssignment(FieldReference reference) : Reference(std::move(reference)) {}

  // The type is that of the field if it has to be added; an existing one keeps its own.
  static FieldAssignment Setting(FieldReference reference, decryptedvaultitem::FieldType type, std::string value);
  static FieldAssignment Deleting(FieldReference reference);

  // The item is unchanged after a failure.
  Status Apply(local::DecryptedVaultItem& item) const override;
  double GetPasswordEntropy() const override { return Entropy; }

  FieldReference Reference;
  decryptedvaultitem::FieldType Type = decryptedvaultitem::FieldType::kConcealed;
  bool TypeSet = false;                                                  // whether the statement named the type
  std::optional<std::string> Value;                                      // none leaves the field's value alone
  std::optional<decryptedvaultitem::DocumentAttributes> FileAttributes;  // of the uploaded file
  double Entropy = 0;
  bool DeleteField = false;
};

FieldAssignment NewGeneratedPasswordAssignment(std::string password, double entropy);

// One statement. A file that it names is not uploaded.
Result<FieldAssignment> ParseFieldAssignment(std::string_view text);

// Reads as its cause does.
struct ErrParseAssignment : ErrorDetail {
  ErrParseAssignment(Error cause, size_t position) : Err(std::move(cause)), Position(position) {}
  std::string Message() const override { return Err.Message(); }
  const Error* Cause() const override { return &Err; }

  Error Err;
  size_t Position;  // of the statement, from 0
};

// Each file is uploaded as its statement is reached. Every failure is an ErrParseAssignment. Nothing can be deleted
// while creating, and the reserved fields cannot be named.
Result<std::vector<FieldAssignment>> ParseAndUploadFieldAndFileAssignments(
    const files::Uploader& upload, std::span<const std::string> statements, bool creating,
    std::span<const std::string_view> reserved = {});

}  // namespace qx::input
