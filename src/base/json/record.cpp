/*
 * Fills the members of a record from a JSON object, writes them back, and converts the leaf types.
 * Describe first lists every member in a Fields table; Fields::Read then matches each key to an
 * entry and hands the reader to that entry's function, which may build another table for a nested
 * record. Errors return through the same calls, and ReadDocument decides which one the caller
 * sees. A Fields serves one object, as its Given marks and search position are not reset.
 */
#include "base/json/record.h"

#include <algorithm>
#include <cmath>

#include "base/encoding/encoding.h"
#include "base/text/quote.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::json {
namespace internal {
namespace {

// Null gives empty bytes, unlike a plain string member, which null leaves alone. On failure the
// old bytes stay.
Status readBase64(Reader& reader, std::string& bytes) {
  bytes = reader.SkipNull() ? "" : QX_TRY(base64::Decode(QX_TRY(reader.ReadStringView())));
  return {};
}

bool isASCII(std::string_view text) {
  return std::ranges::all_of(text, [](char byte) { return (static_cast<unsigned char>(byte) & 0x80) == 0; });
}

// Runs once per enclosing record as the error returns, so the path grows from the inside out: "id"
// becomes "file.id" in the record above. Other kinds of error pass unchanged.
Error inField(Error error, std::string_view key) {
  if (auto* mismatch = error.Outermost<TypeError>()) {
    mismatch->Path = mismatch->Path.empty() ? std::string(key) : fmt::format("{}.{}", key, mismatch->Path);
  }
  return error;
}

}  // namespace

void Fields::spill(const Field& field) {
  // The first field past the inline slots moves them all into the vector, since all() shows one
  // store or the other, never both.
  if (spilled_.empty()) spilled_.assign(inline_, inline_ + size_);
  spilled_.push_back(field);
  ++size_;
}

Fields::Field* Fields::find(std::string_view key) {
  const std::span<Field> fields = all();
  // With fields a, b, c and keys a, c: a leaves next_ at 1, b does not match, and the scan finds c
  // and sets next_ to 3, hence the bounds check.
  if (next_ < fields.size() && fields[next_].Key == key) return &fields[next_++];
  for (size_t at = 0; at < fields.size(); ++at) {
    if (fields[at].Key != key) continue;
    next_ = at + 1;
    return &fields[at];
  }
  // An unknown key is compared with every field: two ASCII names fold alike only at the same length.
  const bool ascii = isASCII(key);
  for (Field& field : fields) {
    // Length proves nothing once either name has other characters: the Kelvin sign takes three
    // bytes in UTF-8 and folds to the one-byte k.
    if (ascii && field.Key.size() != key.size() && isASCII(field.Key)) continue;
    if (text::EqualFold(field.Key, key)) return &field;
  }
  return nullptr;
}

Status Fields::checkRequired() {
  if (required_ == 0) return {};
  for (const Field& field : all()) {
    if ((field.Options & kRequired) != 0 && !field.Given) return Fail("the object has no member {}", Quote(field.Key));
  }
  return {};
}

Status Fields::Read(Reader& reader) {
  // A null record keeps its members, but still fails if any field is required.
  if (reader.SkipNull()) return checkRequired();
  QX_TRY(reader.BeginObject());
  for (std::string_view key; QX_TRY(reader.NextKey(key));) {
    Field* field = find(key);
    if (field == nullptr) {
      QX_TRY(reader.ReadRaw());
      continue;
    }
    // Null does not undo an earlier value: a required id given as 7 and then as null keeps 7 and
    // counts as given.
    if ((field->Options & kRequired) != 0 && reader.SkipNull()) continue;
    field->Given = true;
    const Status read = (field->Options & kBase64) != 0 ? readBase64(reader, *static_cast<std::string*>(field->Member))
                                                        : field->Ops->Read(reader, field->Member);
    if (!read) return inField(read.error(), field->Key);
  }
  return checkRequired();
}

void FieldWriter::write(std::string_view key, const void* member, const Operations& operations, unsigned options) {
  // Each type has a single kOperations table in the whole program, so its address identifies the
  // member's type.
  if ((options & kBase64) != 0 && &operations != &kOperations<std::string>) Panic("kBase64 needs a std::string");
  const bool empty = operations.IsEmpty(member);
  // Must come before Key, which needs a value after it. An empty member with both options is
  // therefore omitted, not null.
  if (empty && (options & kOmitEmpty) != 0) return;
  writer_.Key(key);
  if (empty && (options & kNullIfEmpty) != 0) {
    writer_.Null();
  } else if ((options & kBase64) != 0) {
    writer_.String(base64::Encode(*static_cast<const std::string*>(member)));
  } else {
    operations.Write(writer_, member);
  }
}

Error OutOfRange(bool isSigned) {
  return TypeError("number", isSigned ? "an integer in range" : "an unsigned integer in range");
}

Result<int64_t> ReadInt(Reader& reader, int64_t min, int64_t max) {
  const Result<int64_t> number = text::ParseInt(QX_TRY(reader.ReadNumber()));
  // A number that does not parse and one outside the limits give the same error, so 300 for an
  // int8_t is a type mismatch.
  if (!number || *number < min || *number > max) return OutOfRange(true);
  return number;
}

Result<uint64_t> ReadUint(Reader& reader, uint64_t max) {
  const Result<uint64_t> number = text::ParseUint(QX_TRY(reader.ReadNumber()));
  if (!number || *number > max) return OutOfRange(false);
  return number;
}

Status ReadDocument(std::string_view text, void* value, Status (*read)(Reader&, void*)) {
  Reader reader(text);
  const Status status = read(reader, value);
  if (status) return reader.Finish();
  // A text that is not JSON at all says so, even where a mismatch came first.
  QX_TRY(Validate(text));
  if (auto* mismatch = status.error().Outermost<TypeError>()) mismatch->Offset = reader.Offset();
  return status;
}

}  // namespace internal

Status Codec<bool>::Read(Reader& reader, bool& value) {
  if (!reader.SkipNull()) value = QX_TRY(reader.ReadBool());
  return {};
}

Status Codec<double>::Read(Reader& reader, double& value) {
  if (reader.SkipNull()) return {};
  const double number = Number{std::string(QX_TRY(reader.ReadNumber()))}.AsDouble();
  // Checked before the assignment, so a number out of range leaves the member as it was.
  if (!std::isfinite(number)) return TypeError("number", "a number in range");
  value = number;
  return {};
}

Status Codec<std::string>::Read(Reader& reader, std::string& value) {
  return reader.SkipNull() ? Status() : reader.ReadString(value);
}

Status Codec<time::Time>::Read(Reader& reader, time::Time& value) {
  if (!reader.SkipNull()) value = QX_TRY(time::Time::ParseRFC3339(QX_TRY(reader.ReadStringView())));
  return {};
}

Status Codec<Value>::Read(Reader& reader, Value& value) {
  // No SkipNull here or for Raw: null is itself a value to keep.
  value = QX_TRY(reader.ReadValue());
  return {};
}

Status Codec<Raw>::Read(Reader& reader, Raw& value) {
  value.Text = QX_TRY(reader.ReadRaw());
  return {};
}

void Codec<bool>::Write(Writer& writer, const bool& value) { writer.Bool(value); }
void Codec<double>::Write(Writer& writer, const double& value) { writer.Double(value); }
void Codec<std::string>::Write(Writer& writer, const std::string& value) { writer.String(value); }
void Codec<time::Time>::Write(Writer& writer, const time::Time& value) { writer.String(value.RFC3339Nano()); }
void Codec<Value>::Write(Writer& writer, const Value& value) { writer.Write(value); }
void Codec<Raw>::Write(Writer& writer, const Raw& value) { writer.WriteRaw(value.Text); }

}  // namespace qx::json
