#include "base/text/pattern.h"
#include "base/text/strings.h"
#include "terminal/output/item_conversion.h"

namespace qx::output {
namespace {

using decryptedvaultitem::FieldType;

Result<std::string> sanitizeDate(std::string_view value) {
  if (const Result<time::Time> day = time::Time::Parse("%Y-%m-%d", value)) {
    return std::to_string(time::Time::FromLocalCivil(day->ToCivil()).Unix());
  }
  if (const Result<int64_t> seconds = text::ParseInt(value)) return std::to_string(*seconds);
  return Fail("values for field type date must be YYYY-MM-DD or epoch time format");
}

Result<std::string> sanitizeMonthYear(std::string_view value) {
  static const text::Pattern form(R"(^\d{4}/?(0[1-9]|1[012])$)");
  if (!form.Matches(value)) return Fail("values for field type monthYear must be in YYYYMM or YYYY/MM format");
  return text::ReplaceAll(value, "/", "");
}

}  // namespace

Result<std::string> ValidateAndSanitizeFieldValue(std::string_view value, FieldType type) {
  if (type == FieldType::kDate) return sanitizeDate(value);
  if (type == FieldType::kMonthYear) return sanitizeMonthYear(value);
  return std::string(value);
}

Result<json::Value> TypedFieldValue(std::string_view value, FieldType type) {
  if (type != FieldType::kDate && type != FieldType::kMonthYear) return value;
  const Result<int64_t> number = text::ParseInt(value);
  if (!number) return Fail("failed to convert {} value to number - {}", ToString(type), number.error().Message());
  return *number;
}

}  // namespace qx::output
