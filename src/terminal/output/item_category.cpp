#include "terminal/output/item_category.h"

#include <algorithm>

#include "base/text/unicode.h"
#include "core/errors/errors.h"
#include "records/model/codes.h"
#include "records/model/templates.h"

namespace qx::output {
namespace {

constexpr struct {
  char Word[24];
  char TemplateUUID[4];
} kCategories[] = {
    {"LOGIN", "001"},
    {"CREDIT_CARD", "002"},
    {"SECURE_NOTE", "003"},
    {"IDENTITY", "004"},
    {"PASSWORD", "005"},
    {"DOCUMENT", "006"},
    {"SOFTWARE_LICENSE", "100"},
    {"BANK_ACCOUNT", "101"},
    {"DATABASE", "102"},
    {"DRIVER_LICENSE", "103"},
    {"OUTDOOR_LICENSE", "104"},
    {"MEMBERSHIP", "105"},
    {"PASSPORT", "106"},
    {"REWARD_PROGRAM", "107"},
    {"SOCIAL_SECURITY_NUMBER", "108"},
    {"WIRELESS_ROUTER", "109"},
    {"SERVER", "110"},
    {"EMAIL_ACCOUNT", "111"},
    {"API_CREDENTIAL", "112"},
    {"MEDICAL_RECORD", "113"},
    {"SSH_KEY", "114"},
};

// A value that is no string counts as the empty word.
Result<std::string> readWord(json::Reader& reader) {
  const json::Value value = QX_TRY(reader.ReadValue());
  return value.String();
}

Error unknownWord(std::string_view word, std::string_view what) {
  return errors::WrapValidationError(Fail("{} isn't a recognized {}.", Quote(word), what),
                                     fmt::format("{} is an unknown {}", Quote(word), what));
}

}  // namespace

Status ItemCategory::ReadJSON(json::Reader& reader) {
  const std::string word = QX_TRY(readWord(reader));
  Text = CategoryToTemplateUUID(word).empty() ? kCustomCategory : word;
  if (Text != word) return unknownWord(word, "item type");
  return {};
}

std::string_view CategoryToTemplateUUID(std::string_view category) {
  for (const auto& known : kCategories) {
    if (known.Word == category) return known.TemplateUUID;
  }
  return "";
}

ItemCategory TemplateUUIDToCategory(std::string_view templateUUID) {
  for (const auto& known : kCategories) {
    if (known.TemplateUUID == templateUUID) return {known.Word};
  }
  return {std::string(kCustomCategory)};
}

bool IsSSHCategory(std::string_view word) {
  const auto words = {"ssh", "ssh-key", "ssh key", "sshKey", "ssh_key"};
  return std::any_of(words.begin(), words.end(), [&](std::string_view known) { return text::EqualFold(word, known); });
}

bool IsTemplateOfferable(const model::Template& candidate) {
  return !candidate.RequiresClientSupport || TemplateUUIDToCategory(candidate.UUID) != kCustomCategory;
}

std::vector<model::Template> OfferableTemplates(const std::vector<model::Template>& templates) {
  std::vector<model::Template> offerable;
  std::copy_if(templates.begin(), templates.end(), std::back_inserter(offerable), IsTemplateOfferable);
  return offerable;
}

Status ItemState::ReadJSON(json::Reader& reader) {
  const std::string word = QX_TRY(readWord(reader));
  const bool known = word == "ARCHIVED" || word == "DELETED";
  Text = known ? word : "UNKNOWN";
  if (!known) return unknownWord(word, "item state");
  return {};
}

ItemState TrashedToItemState(std::string_view trashed) {
  if (trashed == model::item_state::kDeleted) return {"DELETED"};
  if (trashed == model::item_state::kArchived) return {"ARCHIVED"};
  return {};
}

std::string_view ItemStateToTrashed(const ItemState& state) {
  if (state == "DELETED") return model::item_state::kDeleted;
  if (state == "ARCHIVED") return model::item_state::kArchived;
  return model::item_state::kActive;
}

}  // namespace qx::output
