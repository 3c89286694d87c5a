#pragma once

#include <concepts>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json/reader.h"
#include "base/json/value.h"
#include "base/json/writer.h"
#include "base/time/time.h"

// Typed reading and writing. A record names its keys once, and reader and writer follow from that list:
//
//   static void Describe(auto& self, auto& field) {
//     Base::Describe(self, field);  // inherited keys, if any
//     field("fileId", self.FileID);
//     field("encKey", self.EncKey, json::kOmitEmpty);
//   }
//
// Members may be bool, numbers, enums (as numbers), std::string, time::Time (RFC 3339), Value, Raw, other records, and
// std::optional, std::shared_ptr, std::unique_ptr, std::vector and string-keyed std::map of those. A type with a form
// of its own has the members `Status ReadJSON(json::Reader&)` and `void WriteJSON(json::Writer&) const` (either one may
// be left to Describe), or a specialisation of Codec.
//
// Reading skips unknown keys and ignores letter case. Each key is read over what its member holds, so where several
// keys of an object match one member, exactly or in another letter case, a later one overwrites what it names and a
// record or map keeps the rest, as an absent key leaves its member alone. Null empties an optional, pointer, vector or
// map, and leaves anything else alone; to tell null from absent, use std::optional<std::optional<T>>. Writing follows
// the order of the list. A member marked kRequired is one that the object always carries, so that a reply of another
// shape fails rather than leave the member at its default.
namespace qx::json {

enum Option : unsigned {
  kOmitEmpty = 1,    // not written when false, zero, empty or absent; records and times are always written
  kNullIfEmpty = 2,  // written as null in those cases
  kBase64 = 4,       // a std::string of bytes, as standard base64
  kRequired = 8,     // reading fails where the object lacks it or gives it as null: what every reply of its route has
};

template <class T>
struct Codec;

template <class T>
Status Read(Reader& reader, T& value) {
  return Codec<T>::Read(reader, value);
}

template <class T>
void Write(Writer& writer, const T& value) {
  Codec<T>::Write(writer, value);
}

namespace internal {

// Members are reached through a table of functions, so that one compiled loop serves every record.
struct Operations {
  Status (*Read)(Reader&, void*);
  void (*Write)(Writer&, const void*);
  bool (*IsEmpty)(const void*);
};

template <class T>
bool IsEmpty(const void* member) {
  const T& value = *static_cast<const T*>(member);
  if constexpr (requires { value.empty(); }) {
    return value.empty();
  } else if constexpr (requires { value.IsNull(); }) {
    return value.IsNull();
  } else if constexpr (std::is_scalar_v<T>) {
    return value == T{};
  } else if constexpr (
      requires { value.reset(), !value; } || requires { value.has_value(); } || requires { value.get(); }) {
    return !value;
  } else {
    return false;
  }
}

template <class T>
inline constexpr Operations kOperations = {
    [](Reader& reader, void* member) { return Codec<T>::Read(reader, *static_cast<T*>(member)); },
    [](Writer& writer, const void* member) { Codec<T>::Write(writer, *static_cast<const T*>(member)); },
    IsEmpty<T>,
};

// The table is made anew for each record read, as what Describe names may depend on the record: adding a field is
// inline and touches only its own slot.
class Fields {
 public:
  template <class T>
  void operator()(std::string_view key, T& member, unsigned options = 0) {
    if (!std::is_same_v<T, std::string> && (options & kBase64) != 0) Panic("kBase64 needs a std::string");
    add({key, &member, &kOperations<T>, options, false});
  }

  Status Read(Reader& reader);

 private:
  struct Field {
    std::string_view Key;
    void* Member;
    const Operations* Ops;
    unsigned Options;
    bool Given;
  };
  Status checkRequired();
  void add(const Field& field) {
    if ((field.Options & kRequired) != 0) ++required_;
    if (size_ < kInline) [[likely]] {
      inline_[size_++] = field;
      return;
    }
    spill(field);
  }
  void spill(const Field& field);
  Field* find(std::string_view key);
  std::span<Field> all() { return spilled_.empty() ? std::span(inline_, size_) : std::span(spilled_); }

  // A record is read often and has few fields: they stay on the stack unless there are many. Slots past size_ are
  // never read, and are left unset.
  static constexpr size_t kInline = 16;
  Field inline_[kInline];
  std::vector<Field> spilled_;
  size_t size_ = 0;
  size_t required_ = 0;  // fields marked kRequired, which most records have none of
  size_t next_ = 0;      // where the next key is looked for first, as keys mostly come in the order of the list
};

// Writes each member as Describe names it, with no table of the fields on the way.
class FieldWriter {
 public:
  explicit FieldWriter(Writer& writer) : writer_(writer) {}

  template <class T>
  void operator()(std::string_view key, const T& member, unsigned options = 0) {
    write(key, &member, kOperations<T>, options);
  }

 private:
  void write(std::string_view key, const void* member, const Operations& operations, unsigned options);

  Writer& writer_;
};

Result<int64_t> ReadInt(Reader& reader, int64_t min, int64_t max);
Result<uint64_t> ReadUint(Reader& reader, uint64_t max);
Error OutOfRange(bool isSigned);
Status ReadDocument(std::string_view text, void* value, Status (*read)(Reader&, void*));

}  // namespace internal

// The form that Describe gives a record, for a ReadJSON or WriteJSON that builds on it.
template <class Record>
Status ReadFields(Reader& reader, Record& record) {
  internal::Fields fields;
  Record::Describe(record, fields);
  return fields.Read(reader);
}

template <class Record>
void WriteFields(Writer& writer, const Record& record) {
  internal::FieldWriter field(writer);
  writer.BeginObject();
  Record::Describe(const_cast<Record&>(record), field);
  writer.EndObject();
}

template <class T>
struct Codec {
  static Status Read(Reader& reader, T& value) {
    if constexpr (requires { value.ReadJSON(reader); }) {
      return value.ReadJSON(reader);
    } else {
      return ReadFields(reader, value);
    }
  }
  static void Write(Writer& writer, const T& value) {
    if constexpr (requires { value.WriteJSON(writer); }) {
      value.WriteJSON(writer);
    } else {
      WriteFields(writer, value);
    }
  }
};

#define QX_JSON_DECLARE_CODEC(Type)                       \
  template <>                                             \
  struct Codec<Type> {                                    \
    static Status Read(Reader& reader, Type& value);      \
    static void Write(Writer& writer, const Type& value); \
  }
QX_JSON_DECLARE_CODEC(bool);
QX_JSON_DECLARE_CODEC(double);
QX_JSON_DECLARE_CODEC(std::string);
QX_JSON_DECLARE_CODEC(time::Time);
QX_JSON_DECLARE_CODEC(Value);
QX_JSON_DECLARE_CODEC(Raw);
#undef QX_JSON_DECLARE_CODEC

template <>
struct Codec<std::string_view> {
  static void Write(Writer& writer, std::string_view value) { writer.String(value); }
};

template <class T>
requires std::integral<T> || std::is_enum_v<T>
struct Codec<T> {
  using Integer = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>::type;
  using Limits = std::numeric_limits<Integer>;

  static Status Read(Reader& reader, T& value) {
    if (const std::optional<uint64_t> plain = reader.TakePlainUint()) {
      if (*plain > static_cast<uint64_t>(Limits::max())) return internal::OutOfRange(Limits::is_signed);
      value = static_cast<T>(*plain);
      return {};
    }
    if (reader.SkipNull()) return {};
    if constexpr (Limits::is_signed) {
      value = static_cast<T>(QX_TRY(internal::ReadInt(reader, Limits::min(), Limits::max())));
    } else {
      value = static_cast<T>(QX_TRY(internal::ReadUint(reader, Limits::max())));
    }
    return {};
  }
  static void Write(Writer& writer, T value) {
    Limits::is_signed ? writer.Int(static_cast<int64_t>(value)) : writer.Uint(static_cast<uint64_t>(value));
  }
};

namespace internal {
template <class Holder, class T>
struct NullableCodec {
  static Status Read(Reader& reader, Holder& holder) {
    if (!requires(T inner) { inner.has_value(); } && reader.SkipNull()) {
      holder.reset();
      return {};
    }
    if constexpr (requires { holder.has_value(); }) {
      if (!holder) holder = T();
    } else {
      holder = std::make_unique<T>();
    }
    return json::Read(reader, *holder);
  }
  static void Write(Writer& writer, const Holder& holder) { holder ? json::Write(writer, *holder) : writer.Null(); }
};
}  // namespace internal

template <class T>
struct Codec<std::optional<T>> : internal::NullableCodec<std::optional<T>, T> {};
template <class T>
struct Codec<std::shared_ptr<T>> : internal::NullableCodec<std::shared_ptr<T>, T> {};
template <class T>
struct Codec<std::unique_ptr<T>> : internal::NullableCodec<std::unique_ptr<T>, T> {};

template <class T>
struct Codec<std::vector<T>> {
  static Status Read(Reader& reader, std::vector<T>& elements) {
    elements.clear();
    if (reader.SkipNull()) return {};
    QX_TRY(reader.BeginArray());
    while (QX_TRY(reader.NextElement())) QX_TRY(json::Read(reader, elements.emplace_back()));
    return {};
  }
  static void Write(Writer& writer, const std::vector<T>& elements) {
    writer.BeginArray();
    for (const T& element : elements) json::Write(writer, element);
    writer.EndArray();
  }
};

template <class T, class Less>
struct Codec<std::map<std::string, T, Less>> {
  static Status Read(Reader& reader, std::map<std::string, T, Less>& members) {
    if (reader.SkipNull()) {
      members.clear();
      return {};
    }
    QX_TRY(reader.BeginObject());
    for (std::string key; QX_TRY(reader.NextKey(key));) QX_TRY(json::Read(reader, members[key] = T()));
    return {};
  }
  static void Write(Writer& writer, const std::map<std::string, T, Less>& members) {
    writer.BeginObject();
    for (const auto& [key, member] : members) {
      writer.Key(key);
      json::Write(writer, member);
    }
    writer.EndObject();
  }
};

// Reads a whole text over what the value already holds. After a failure the value may be partly filled.
template <class T>
Status DecodeInto(std::string_view text, T& value) {
  return internal::ReadDocument(text, &value,
                                [](Reader& reader, void* target) { return Read(reader, *static_cast<T*>(target)); });
}

template <class T>
Result<T> Decode(std::string_view text) {
  T value{};
  QX_TRY(DecodeInto(text, value));
  return value;
}

// A whole text that is an array, or null for none, with room for its elements made once. It fails before it reads an
// element when the arrays of the text hold more than maxElements in all, and gives each element to check, a function
// that returns a Status, as soon as it is read: a long list of wrong elements costs no more than the first of them.
template <class T, class Check>
Result<std::vector<T>> DecodeList(std::string_view text, size_t maxElements, const Check& check) {
  const ElementCount count = QX_TRY(CountElements(text));
  if (count.All > maxElements) return Fail("the JSON text holds more than {} array elements", maxElements);
  struct Target {
    std::vector<T>& Elements;
    const Check& Checked;
  };
  std::vector<T> elements;
  elements.reserve(count.Outer);
  Target target{elements, check};
  QX_TRY(internal::ReadDocument(text, &target, [](Reader& reader, void* state) -> Status {
    Target& into = *static_cast<Target*>(state);
    if (reader.SkipNull()) return {};
    QX_TRY(reader.BeginArray());
    while (QX_TRY(reader.NextElement())) {
      QX_TRY(json::Read(reader, into.Elements.emplace_back()));
      QX_TRY(into.Checked(std::as_const(into.Elements.back())));
    }
    return {};
  }));
  return elements;
}

// The JSON text, without a final line break.
template <class T>
std::string Encode(const T& value, Format format = {}) {
  Writer writer(format);
  Write(writer, value);
  return writer.Take();
}

template <class T>
Value ToValue(const T& value) {
  return Parse(Encode(value)).value_or(nullptr);
}

template <class T>
Result<T> FromValue(const Value& value) {
  return Decode<T>(Encode(value));
}

}  // namespace qx::json
