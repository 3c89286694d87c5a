#pragma once

#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "base/json/record.h"
#include "terminal/output/human.h"

// An output record has two faces. Its JSON form is public, and scripts rely on its keys and their order:
//
//   static void Describe(auto& self, auto& field) { field("id", self.ID); field("created_at", self.CreatedAt); }
//   Human HumanReadable(TimeFormatter formatTime) const {
//     return Human::Labelled({{"ID", ID}, {"Created", formatTime(CreatedAt)}});
//   }
//
// One that can be a dotenv line also has `DotenvPair DotenvEntry() const`.
namespace qx::output {

struct DotenvPair {
  std::string_view Key;
  std::string_view Value;
};

template <class T>
concept HasHumanForm = requires(const T& record, TimeFormatter formatTime) {
  record.HumanReadable(formatTime);
};

// The human form of a record, a text, a number, or a vector of those. It is empty for anything else.
template <class T>
Human HumanOf(const T& value, TimeFormatter formatTime) {
  if constexpr (HasHumanForm<T>) {
    return value.HumanReadable(formatTime);
  } else if constexpr (std::convertible_to<T, std::string_view> || std::integral<T>) {
    return value;
  } else if constexpr (requires { value.front(); }) {
    Human list = std::vector<Human>();
    for (const auto& element : value) list.Append(HumanOf(element, formatTime));
    return list;
  } else {
    return {};
  }
}

// A reference to any value that has a JSON form, so that the printers are compiled once. The value must outlive it.
class Printable {
 public:
  template <class T>
  requires(!std::same_as<T, Printable>) Printable(const T& value) : value_(&value), operations_(&kOperations<T>) {}

  void WriteJSON(json::Writer& writer) const { operations_->WriteJSON(writer, value_); }
  Human HumanReadable(TimeFormatter formatTime) const { return operations_->HumanReadable(value_, formatTime); }
  std::optional<DotenvPair> DotenvEntry() const { return operations_->DotenvEntry(value_); }

  bool IsRecord() const { return operations_->IsRecord; }
  std::string TypeName() const;

 private:
  struct Operations {
    void (*WriteJSON)(json::Writer&, const void*);
    Human (*HumanReadable)(const void*, TimeFormatter);
    std::optional<DotenvPair> (*DotenvEntry)(const void*);
    bool IsRecord;
    const std::type_info* Type;
  };

  template <class T>
  static std::optional<DotenvPair> dotenvEntry([[maybe_unused]] const void* value) {
    if constexpr (requires(const T& record) { record.DotenvEntry(); }) {
      return static_cast<const T*>(value)->DotenvEntry();
    } else {
      return std::nullopt;
    }
  }

  template <class T>
  static constexpr Operations kOperations = {
      [](json::Writer& writer, const void* value) { json::Write(writer, *static_cast<const T*>(value)); },
      [](const void* value, TimeFormatter formatTime) { return HumanOf(*static_cast<const T*>(value), formatTime); },
      dotenvEntry<T>,
      HasHumanForm<T>,
      &typeid(T),
  };

  const void* value_;
  const Operations* operations_;
};

}  // namespace qx::output
