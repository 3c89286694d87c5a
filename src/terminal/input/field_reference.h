#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/decryptedvaultitem/field.h"
#include "records/local/item_edit.h"

namespace qx::input {

// Whether the text is the entity's name or title in any letter case, or its title without blanks.
bool Matches(const decryptedvaultitem::NamedEntity& entity, std::string_view text);

// A field as a user names it: [<section>.]<field>
class FieldReference : public local::FieldReference {
 public:
  explicit FieldReference(std::string field) : field_(std::move(field)) {}
  // An empty section is none.
  FieldReference(std::string section, std::string field)
      : section_(std::move(section)), field_(std::move(field)), hasSection_(!section_.empty()) {}

  const std::string& Section() const { return section_; }
  std::string Field() const override { return field_; }
  std::string String() const override;

  // Without a section, a built-in field wins over all others, and fields of untitled sections over those of titled
  // ones; "website" and "notes" fall back on the built-in URL and notes. A file field also goes by its file's name and
  // ID, and by its own label only within a section.
  std::vector<size_t> Match(std::span<const decryptedvaultitem::ItemField> fields) const override;

 private:
  friend Result<FieldReference> ParseFieldReference(std::string_view text);

  std::string section_;
  std::string field_;
  bool hasSection_ = false;
};

// The first period ends the section, even an empty one. There are no escapes.
Result<FieldReference> ParseFieldReference(std::string_view text);
Result<std::vector<FieldReference>> ParseFieldReferences(std::span<const std::string> texts);

}  // namespace qx::input
