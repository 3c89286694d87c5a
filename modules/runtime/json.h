#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.h"

namespace qx::json {

struct Member;

// Any JSON value. Asked for another kind than its own, it gives false, zero or empty. Texts pass as bytes, unchecked
// for UTF-8, and objects keep their order.
class Value {
 public:
  Value();
  Value(std::same_as<bool> auto flag) : Value(Kind::kLiteral, flag ? "true" : "false") {}
  Value(uint64_t number);
  Value(const char* text) : Value(Kind::kString, text) {}
  Value(std::string_view text) : Value(Kind::kString, text) {}
  Value(const std::string& text) : Value(Kind::kString, text) {}

  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(Value other) noexcept;
  ~Value();

  bool IsNull() const { return kind_ == Kind::kNull; }
  bool IsString() const { return kind_ == Kind::kString; }
  bool IsArray() const { return kind_ == Kind::kArray; }
  bool Bool() const { return kind_ == Kind::kLiteral && text_ == "true"; }
  uint64_t Uint() const;
  std::string_view String() const { return IsString() ? text_ : std::string_view(); }

  // An array's elements, or an object's values.
  const std::vector<Value>& Elements() const { return elements_; }
  std::vector<Value>& Elements() { return elements_; }

  // The member, or null when there is none, so that lookups can be chained.
  const Value& operator[](std::string_view key) const;

  // These make the value an object, or an array.
  void Set(std::string_view key, Value member);
  void Append(Value element);

 private:
  enum class Kind { kNull, kLiteral, kString, kArray, kObject };  // a literal is a number, true or false

  friend class Parser;
  friend Value Array();
  friend Value Object(std::initializer_list<Member> members);
  friend void Write(std::string& text, const Value& value);

  Value(Kind kind, std::string_view text);

  Kind kind_ = Kind::kNull;
  std::string text_;
  std::vector<std::string> keys_;
  std::vector<Value> elements_;
};

struct Member {
  std::string_view Key;
  const json::Value& Value;
};

Value Array();
Value Object(std::initializer_list<Member> members = {});

// The error never quotes the text, which may be secret, but names a member name that an object repeats: such a text is
// refused.
Result<Value> Parse(std::string_view text);

void Write(std::string& text, const Value& value);
std::string Encode(const Value& value);

std::string Decimal(uint64_t number);

}  // namespace qx::json
