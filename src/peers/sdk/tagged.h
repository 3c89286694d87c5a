#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json/record.h"

namespace qx::sdk {

// The base of the records that are a tag, and a content whose type depends on it. Unknown tags are accepted.
struct Tagged {
  std::string Tag;
  json::Raw Content;  // empty for none

 protected:
  struct Form {
    std::string_view TagKey;
    std::string_view ContentKey;
    std::span<const std::string_view> TagsWithoutContent;
  };

  Status read(json::Reader& reader, const Form& form);
  void write(json::Writer& writer, const Form& form) const;

  // Fails if the record has that tag but not that type of content.
  template <class T>
  Status check(std::string_view tag) const {
    if (Tag == tag) QX_TRY(json::Decode<T>(Content.Text));
    return {};
  }

  // Nothing for another tag, or a null content.
  template <class T>
  std::optional<T> content(std::string_view tag) const {
    return Tag == tag ? json::Decode<std::optional<T>>(Content.Text).value_or(std::nullopt) : std::nullopt;
  }
};

// One result of a batch.
template <class T, class Failure>
struct Response {
  std::optional<T> Content;
  std::optional<Failure> Error;

  static void Describe(auto& self, auto& field) {
    field("content", self.Content, json::kOmitEmpty);
    field("error", self.Error, json::kOmitEmpty);
  }
};

template <class Responses>
struct Batch {
  Responses IndividualResponses;

  static void Describe(auto& self, auto& field) { field("individualResponses", self.IndividualResponses); }
};

}  // namespace qx::sdk
