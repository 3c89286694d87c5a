#include "terminal/flag/text.h"

#include "base/list/list.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "terminal/validator/validator.h"

namespace qx::flag {

Status NonEmptyString::Set(std::string_view text) {
  QX_TRY(validator::InspectFlag(text));
  value_ = text;
  return {};
}

Status StringFlag::Set(std::string_view text) {
  value_ = text;
  return {};
}

StringChoice::StringChoice(std::string_view initial, std::vector<std::string> choices) : choices_(std::move(choices)) {
  if (choices_.empty()) Panic("a choice needs at least one value");
  const auto* named = list::Find(choices_, text::ToLower(initial));
  value_ = named != nullptr ? *named : choices_.front();
}

Status StringChoice::Set(std::string_view text) {
  for (const std::string& choice : choices_) {
    if (text::ToLower(choice) != text::ToLower(text)) continue;
    value_ = choice;
    return {};
  }
  return Fail("Value must be one of '{}'", text::Join(choices_, ","));
}

Status Tags::Set(std::string_view text) {
  std::vector<std::string>& tags = tags_.emplace();
  for (const std::string& part : text::Split(text, ",")) {
    const std::string_view tag = text::TrimSpace(part);
    if (!tag.empty() && !list::Contains(tags, tag)) tags.emplace_back(tag);
  }
  if (tags.empty() && !text.empty()) return Fail("Tags cannot consist of only whitespace or multiple empty items");
  return {};
}

std::string Tags::String() const { return tags_ ? text::Join(*tags_, ",") : ""; }

}  // namespace qx::flag
