#include "base/text/strings.h"
#include "base/url/url.h"

namespace qx::url {
namespace {

Status addPair(Values& values, std::string_view pair) {
  if (pair.empty()) return {};
  if (text::Contains(pair, ';')) return Fail("invalid semicolon separator in query");
  const text::Halves halves = text::Cut(pair, "=");
  const std::string key = QX_TRY(QueryUnescape(halves.Before));
  values.Add(key, QX_TRY(QueryUnescape(halves.After)));
  return {};
}

}  // namespace

Values::Values(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  for (const auto& [key, value] : pairs) Add(key, value);
}

Result<Values> Values::Parse(std::string_view query) {
  Values values;
  for (const std::string& pair : text::Split(query, "&")) QX_TRY(addPair(values, pair));
  return values;
}

Values Values::ParseLeniently(std::string_view query) {
  Values values;
  for (const std::string& pair : text::Split(query, "&")) Ignore(addPair(values, pair));
  return values;
}

std::string Values::Get(std::string_view key) const {
  const auto found = values_.find(key);
  return found == values_.end() ? "" : found->second.front();
}

void Values::Add(std::string_view key, std::string_view value) { values_[std::string(key)].emplace_back(value); }
void Values::Set(std::string_view key, std::string_view value) { values_[std::string(key)] = {std::string(value)}; }
void Values::Remove(std::string_view key) { values_.erase(std::string(key)); }

std::string Values::Encode() const {
  std::vector<std::string> pairs;
  for (const auto& [key, values] : values_) {
    for (const std::string& value : values) pairs.push_back(QueryEscape(key) + "=" + QueryEscape(value));
  }
  return text::Join(pairs, "&");
}

}  // namespace qx::url
