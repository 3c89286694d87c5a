#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/value.h"

// Flag values for texts. As with all values of this package, the last use of a repeated flag wins.
namespace qx::flag {

// Refuses an empty or blank text, and keeps any other as it is.
class NonEmptyString final : public cli::Value {
 public:
  Status Set(std::string_view text) override;
  std::string String() const override { return value_; }
  std::string_view Type() const override { return "string"; }

  bool IsSet() const { return !value_.empty(); }
  const std::string& Value() const { return value_; }

 private:
  std::string value_;
};

// Tells a flag that was given an empty text from one that was not given.
class StringFlag final : public cli::Value {
 public:
  Status Set(std::string_view text) override;
  std::string String() const override { return Value(); }
  std::string_view Type() const override { return "string"; }

  bool IsSet() const { return value_.has_value(); }
  std::string Value() const { return value_.value_or(""); }

 private:
  std::optional<std::string> value_;
};

// One of a list of words, in any letter case. The value is spelled as in the list.
class StringChoice final : public cli::Value {
 public:
  // Starts at the first choice unless `initial` names another. There must be at least one.
  StringChoice(std::string_view initial, std::vector<std::string> choices);

  Status Set(std::string_view text) override;
  std::string String() const override { return value_; }
  std::string_view Type() const override { return "string"; }
  std::vector<std::string> Completions() const override { return choices_; }

  const std::vector<std::string>& Choices() const { return choices_; }
  const std::string& Value() const { return value_; }

 private:
  std::vector<std::string> choices_;
  std::string value_;
};

// Comma-separated tags, trimmed and without repeats. An empty text gives an empty list, which clears an item's tags.
class Tags final : public cli::Value {
 public:
  Status Set(std::string_view text) override;
  std::string String() const override;
  std::string_view Type() const override { return "tags"; }
  std::vector<std::string>* Elements() override { return tags_ ? &*tags_ : nullptr; }

  // Absent until the flag is given.
  const std::optional<std::vector<std::string>>& Value() const { return tags_; }
  void Replace(std::vector<std::string> tags) { tags_ = std::move(tags); }

 private:
  std::optional<std::vector<std::string>> tags_;
};

}  // namespace qx::flag
