#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time/time.h"

namespace qx::output {

using TimeFormatter = std::string (*)(const time::Time&);

std::string TimeToISO(const time::Time& when);
std::string TimeToRelative(const time::Time& when);  // such as "3 days ago"
std::string RelativeTime(const time::Time& when, const time::Time& now);
TimeFormatter StandardTimeFormatter(bool useISOTimestamps);

struct HumanField;

// What a person sees of a value: a text, a list, or labelled fields. Texts, flags, integers, and vectors and optionals
// of those convert by themselves. Key/value output leaves out whatever is empty; a table heads its columns with the
// labels in capitals.
class Human {
 public:
  enum class Kind { kText, kList, kPermissions, kLabelled, kRow };

  Human();
  Human(std::string text);
  Human(std::string_view text);
  Human(const char* text);
  Human(std::same_as<bool> auto flag) : Human(flag ? "true" : "false") {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Human(T number) : Human(std::to_string(number)) {}
  template <class T>
  Human(const std::optional<T>& value) : Human(value ? Human(*value) : Human()) {}
  template <class T>
  Human(const std::vector<T>& elements) : Human(Kind::kList) {
    for (const T& element : elements) Append(element);
  }

  Human(const Human&);
  Human(Human&&) noexcept;
  Human& operator=(Human other) noexcept;
  ~Human();

  static Human Labelled(std::initializer_list<HumanField> fields);
  // For a record that is only ever listed: it has columns, and no key/value lines.
  static Human Row(std::initializer_list<HumanField> fields);
  // A list that a table wraps over several lines.
  static Human Permissions(const std::vector<std::string>& names);

  void Append(Human element);
  void Add(std::string_view label, Human value);

  Kind GetKind() const { return kind_; }
  const std::string& Text() const { return text_; }
  const std::vector<HumanField>& Parts() const { return parts_; }  // the fields, or the elements without labels

 private:
  explicit Human(Kind kind);

  Kind kind_ = Kind::kText;
  std::string text_;
  std::vector<HumanField> parts_;
};

struct HumanField {
  std::string_view Label;  // a literal
  Human Value;
  bool Short = false;  // whether the short form of a table shows it
};

inline constexpr bool kShort = true;

}  // namespace qx::output
