
#include "base/list/list.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "terminal/input/field_assignment.h"
#include "terminal/input/statement.h"

namespace qx::input {
namespace {

using decryptedvaultitem::FieldType;

Result<FieldType> parseFieldType(std::string_view typed) {
  using enum FieldType;
  const std::string name = text::ToLower(typed);
  if (name.empty() || name == "password") return kConcealed;
  if (name == "text") return kString;
  if (name == "totp") return kOTP;
  for (const FieldType type : {kConcealed, kString, kEmail, kURL, kDate, kMonthYear, kOTP, kPhone, kFile}) {
    if (name == text::ToLower(ToString(type))) return type;
  }
  return Fail("{} is not a supported field type", Quote(typed));
}

std::string unescape(std::string_view name) {
  return text::ReplaceAll(text::ReplaceAll(text::ReplaceAll(name, "\\\\", "\\"), "\\.", "."), "\\=", "=");
}

Result<FieldAssignment> parseAndUpload(const files::Uploader& upload, std::string_view statement, bool creating,
                                       std::span<const std::string_view> reserved) {
  FieldAssignment assignment = QX_TRY(ParseFieldAssignment(statement));
  const std::string field = assignment.Reference.Field();
  if (creating && assignment.DeleteField) return Fail("cannot delete a field when creating an item");
  if (list::Contains(reserved, field)) {
    return Fail("cannot assign the reserved field {}", Quote(field));
  }
  if (assignment.Type == FieldType::kFile) {
    assignment.FileAttributes = QX_TRY(files::UploadFile(upload, assignment.Value.value_or(""), field));
  }
  return assignment;
}

}  // namespace

Result<FieldAssignment> ParseFieldAssignment(std::string_view text) {
  if (text.empty()) return ErrEmptyStatement;
  const Statement statement = ScanStatement(text);
  if (statement.Periods.size() > 1) return Fail("more than 1 unescaped period detected");
  if (statement.BadEscape) {
    return Fail(R"(a single backslash in an assignment should only be used to escape the special characters ".", "=", )"
                R"(and "\" - to include a backslash as a part of a section name or field name, escape it by using a )"
                "double backslash");
  }

  std::string_view section;
  std::string_view field = statement.Target;
  if (!statement.Periods.empty()) {
    section = field.substr(0, statement.Periods.front());
    field.remove_prefix(section.size() + 1);
  }
  std::string_view bracket;
  if (const text::Halves halves = text::CutLast(field, "["); halves.Found && field.ends_with(']')) {
    field = halves.Before;
    bracket = text::TrimSuffix(halves.After, "]");
  }

  FieldAssignment assignment(FieldReference(unescape(section), unescape(field)));
  assignment.Value = statement.Value;
  assignment.TypeSet = !bracket.empty();
  assignment.DeleteField = text::ToLower(bracket) == "delete";
  assignment.Type = assignment.DeleteField ? FieldType::kUnknown : QX_TRY(parseFieldType(bracket));
  return assignment;
}

Result<std::vector<FieldAssignment>> ParseAndUploadFieldAndFileAssignments(const files::Uploader& upload,
                                                                           std::span<const std::string> statements,
                                                                           bool creating,
                                                                           std::span<const std::string_view> reserved) {
  std::vector<FieldAssignment> assignments;
  for (const std::string& statement : statements) {
    Result<FieldAssignment> assignment = parseAndUpload(upload, statement, creating, reserved);
    if (!assignment) return ErrParseAssignment(assignment.error(), assignments.size());
    assignments.push_back(*std::move(assignment));
  }
  return assignments;
}

}  // namespace qx::input
