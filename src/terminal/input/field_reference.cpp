#include "terminal/input/field_reference.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::input {
namespace {

using decryptedvaultitem::ItemField;
using Fields = std::span<const ItemField>;

bool fieldMatches(const ItemField& field, std::string_view text) { return Matches({field.Name, field.Title}, text); }

// Like fieldMatches, but a file field answers to its file instead of to its label.
bool fieldOrFileMatches(const ItemField& field, std::string_view text) {
  const auto file = field.GetFile();
  if (!file) return fieldMatches(field, text);
  return Matches({field.Name, file->FileName}, text) || Matches({file->DocumentID, file->FileName}, text);
}

std::vector<size_t> matchInSection(Fields fields, std::string_view section, std::string_view name) {
  std::vector<size_t> matches;
  for (size_t position = 0; position < fields.size(); ++position) {
    const ItemField& field = fields[position];
    if (!field.Section || !Matches(*field.Section, section)) continue;
    if (fieldMatches(field, name) || fieldOrFileMatches(field, name)) matches.push_back(position);
  }
  return matches;
}

std::vector<size_t> matchAnywhere(Fields fields, std::string_view name) {
  std::vector<size_t> untitled;
  std::vector<size_t> titled;
  for (size_t position = 0; position < fields.size(); ++position) {
    const ItemField& field = fields[position];
    if (!fieldOrFileMatches(field, name)) continue;
    if (!field.Section) return {position};
    (field.Section->Title.empty() ? untitled : titled).push_back(position);
  }
  return untitled.empty() ? titled : untitled;
}

std::vector<size_t> matchAlias(Fields fields, std::string_view name) {
  if (name != "website" && name != "notes") return {};
  const std::string_view builtIn = name == "website" ? "url" : "notesPlain";
  for (size_t position = 0; position < fields.size(); ++position) {
    if (!fields[position].Section && fieldMatches(fields[position], builtIn)) return {position};
  }
  return {};
}

}  // namespace

bool Matches(const decryptedvaultitem::NamedEntity& entity, std::string_view text) {
  const std::string wanted = text::ToLower(text);
  const std::string title = text::ToLower(entity.Title);
  return title == wanted || text::ToLower(entity.Name) == wanted || text::ReplaceAll(title, " ", "") == wanted;
}

std::string FieldReference::String() const { return hasSection_ ? section_ + "." + field_ : field_; }

std::vector<size_t> FieldReference::Match(Fields fields) const {
  if (hasSection_) return matchInSection(fields, section_, field_);
  const std::vector<size_t> matches = matchAnywhere(fields, field_);
  return matches.empty() ? matchAlias(fields, field_) : matches;
}

Result<FieldReference> ParseFieldReference(std::string_view text) {
  const auto [before, after, hasSection] = text::Cut(text, ".");
  FieldReference reference(std::string(hasSection ? before : ""), std::string(hasSection ? after : before));
  reference.hasSection_ = hasSection;
  if (text::Contains(reference.field_, '\n'))
    return Fail("field reference is not in the expected format: [<section>.]<title>");
  return reference;
}

Result<std::vector<FieldReference>> ParseFieldReferences(std::span<const std::string> texts) {
  std::vector<FieldReference> references;
  for (const std::string& text : texts) references.push_back(QX_TRY(ParseFieldReference(text)));
  return references;
}

}  // namespace qx::input
