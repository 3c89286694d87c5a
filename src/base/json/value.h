#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qx::json {

enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

// "null", "bool", "number", "string", "array" or "object".
std::string_view KindName(Kind kind);

// The source text of a value, carried without being interpreted. Empty stands for absent, and is written as null.
struct Raw {
  std::string Text;

  bool empty() const { return Text.empty(); }
  bool operator==(const Raw&) const = default;
};

// A number as it was written, so that nothing is lost on the way through.
struct Number {
  std::string Text = "0";

  // Nothing unless it is written as an integer that fits.
  std::optional<int64_t> AsInt() const;
  double AsDouble() const;
  bool operator==(const Number&) const = default;
};

class Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value, std::less<>>;

// Any JSON value. Where the shape is known, prefer a record (record.h).
//   json::Value body = json::Object{{"name", name}, {"sizes", json::Array{1, 2}}};
// Mind that `json::Array{otherArray}` copies rather than nests.
class Value {
 public:
  Value();
  Value(std::nullptr_t);
  Value(std::same_as<bool> auto flag) : Value() { data_.emplace<bool>(flag); }
  template <std::integral T>
  requires(!std::same_as<T, bool>) Value(T number) : Value(Number{std::to_string(number)}) {}
  Value(double number);
  Value(Number number);
  Value(const char* text);
  Value(std::string_view text);
  Value(std::string text);
  Value(Array elements);
  Value(Object members);

  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  Kind GetKind() const { return static_cast<Kind>(data_.index()); }
  bool IsNull() const { return GetKind() == Kind::kNull; }

  // Null when the value is of another kind.
  const bool* IfBool() const;
  const Number* IfNumber() const;
  const std::string* IfString() const;
  const Array* IfArray() const;
  const Object* IfObject() const;
  Array* IfArray();
  Object* IfObject();

  // False, zero or empty when the value is of another kind.
  bool Bool() const;
  int64_t Int() const;
  const std::string& String() const;
  const Array& Elements() const;
  const Object& Members() const;

  // The member with exactly that key, or null.
  const Value* Find(std::string_view key) const;

  // The member or element, or a JSON null when there is none, so that lookups can be chained.
  const Value& operator[](std::string_view key) const;
  const Value& operator[](size_t index) const;

  // Makes this an object if it is none.
  void Set(std::string_view key, Value member);

  bool operator==(const Value& other) const;

 private:
  std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
};

}  // namespace qx::json
