#include "records/decryptedvaultitem/stored_object.h"

#include <algorithm>

#include "base/text/unicode.h"

namespace qx::decryptedvaultitem {
namespace {

json::Object parseMembers(std::string_view text) {
  if (text.empty()) return {};
  json::Value value = json::Parse(text).value_or(nullptr);
  json::Object* object = value.IfObject();
  return object != nullptr ? std::move(*object) : json::Object();
}

}  // namespace

bool StoredObject::HoldsList(std::string_view key) const {
  const json::Object stored = parseMembers(text_);
  return std::any_of(stored.begin(), stored.end(), [&](const auto& member) {
    return text::EqualFold(member.first, key) && member.second.IfArray() != nullptr;
  });
}

void StoredObject::Erase(std::string_view key) {
  eraseIf(key, [](const json::Value&) { return true; });
}

void StoredObject::EraseUnlessEmpty(std::string_view key) {
  eraseIf(key, [](const json::Value& value) { return !value.String().empty() || !value.Elements().empty(); });
}

void StoredObject::eraseIf(std::string_view key, bool (*condition)(const json::Value&)) {
  json::Object stored = parseMembers(text_);
  const auto doomed = [&](const auto& member) {
    return text::EqualFold(member.first, key) && condition(member.second);
  };
  if (std::erase_if(stored, doomed) > 0) text_ = json::Encode(stored);
}

// The last of the keys that match one of ours gives its value when read, and keys are written in byte order: a stored
// key in another letter case that sorts after ours would read back as the value that an edit replaced, so it goes.
void StoredObject::overlay(json::Writer& writer, std::string_view known) const {
  json::Object merged = parseMembers(known);
  json::Object stored = parseMembers(text_);
  std::erase_if(stored, [&](const auto& member) {
    return std::any_of(merged.begin(), merged.lower_bound(member.first), [&](const auto& ours) {
      return ours.first != member.first && text::EqualFold(ours.first, member.first);
    });
  });
  merged.merge(stored);  // takes only the keys that are missing
  json::Write(writer, merged);
}

}  // namespace qx::decryptedvaultitem
