#include "base/json/value.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/json/writer.h"

namespace qx::json {
namespace {

template <class T>
const T& orEmpty(const T* value) {
  static const T& empty = *new T;
  return value != nullptr ? *value : empty;
}

}  // namespace

std::string_view KindName(Kind kind) {
  constexpr std::array<std::string_view, 6> kNames = {"null", "bool", "number", "string", "array", "object"};
  return kNames[static_cast<size_t>(kind)];
}

std::optional<int64_t> Number::AsInt() const {
  int64_t number = 0;
  const char* last = Text.data() + Text.size();
  const auto [end, failure] = std::from_chars(Text.data(), last, number);
  if (end != last || failure != std::errc()) return std::nullopt;
  return number;
}

double Number::AsDouble() const { return std::strtod(Text.c_str(), nullptr); }

Value::Value() = default;
Value::Value(std::nullptr_t) {}
Value::Value(double number) : Value(std::isfinite(number) ? Value(Number{FormatNumber(number)}) : Value()) {}
Value::Value(Number number) : data_(std::move(number)) {}
Value::Value(const char* text) : data_(std::string(text)) {}
Value::Value(std::string_view text) : data_(std::string(text)) {}
Value::Value(std::string text) : data_(std::move(text)) {}
Value::Value(Array elements) : data_(std::move(elements)) {}
Value::Value(Object members) : data_(std::move(members)) {}

Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value::~Value() = default;

// Through a copy, so that a value can be replaced by one of its own parts.
Value& Value::operator=(const Value& other) { return *this = Value(other); }

Value& Value::operator=(Value&& other) noexcept {
  Value taken(std::move(other));
  data_ = std::move(taken.data_);
  return *this;
}

const bool* Value::IfBool() const { return std::get_if<bool>(&data_); }
const Number* Value::IfNumber() const { return std::get_if<Number>(&data_); }
const std::string* Value::IfString() const { return std::get_if<std::string>(&data_); }
const Array* Value::IfArray() const { return std::get_if<Array>(&data_); }
const Object* Value::IfObject() const { return std::get_if<Object>(&data_); }
Array* Value::IfArray() { return std::get_if<Array>(&data_); }
Object* Value::IfObject() { return std::get_if<Object>(&data_); }

bool Value::Bool() const { return IfBool() != nullptr && *IfBool(); }
int64_t Value::Int() const { return orEmpty(IfNumber()).AsInt().value_or(0); }
const std::string& Value::String() const { return orEmpty(IfString()); }
const Array& Value::Elements() const { return orEmpty(IfArray()); }
const Object& Value::Members() const { return orEmpty(IfObject()); }

const Value* Value::Find(std::string_view key) const {
  const auto found = Members().find(key);
  return found == Members().end() ? nullptr : &found->second;
}

const Value& Value::operator[](std::string_view key) const { return orEmpty(Find(key)); }

const Value& Value::operator[](size_t index) const {
  return orEmpty(index < Elements().size() ? &Elements()[index] : nullptr);
}

void Value::Set(std::string_view key, Value member) {
  if (IfObject() == nullptr) data_ = Object();
  IfObject()->insert_or_assign(std::string(key), std::move(member));
}

bool Value::operator==(const Value& other) const { return data_ == other.data_; }

}  // namespace qx::json
