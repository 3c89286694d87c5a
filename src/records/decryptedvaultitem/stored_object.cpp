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

void StoredObject::overlay(json::Writer& writer, std::string_view known) const {
  json::Object merged = parseMembers(known);
  merged.merge(parseMembers(text_));  // takes only the keys that are missing
  json::Write(writer, merged);
}

}  // namespace qx::decryptedvaultitem
