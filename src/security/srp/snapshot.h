/*
 * Serialises state by position: writer and reader both take a list of values through operator(),
 * so one visiting function can serve both directions. The writer's text is complete only after
 * Finish. The reader keeps its first failure in status_, and the values it filled in count only
 * once its Finish has succeeded.
 */
#pragma once

#include <string>
#include <string_view>

#include "base/encoding/encoding.h"
#include "base/json/record.h"
#include "base/result/result.h"
#include "security/crypto/bigint.h"
#include "security/crypto/secret_bytes.h"
#include "security/srp/group.h"

// A snapshot is a JSON array of the values in order, with bytes and numbers as hexadecimal strings.
namespace qx::srp {

class SnapshotWriter {
 public:
  SnapshotWriter() { writer_.BeginArray(); }

  // A string literal passed here would pick the bool overload, since pointer to bool beats the
  // conversion to string_view.
  void operator()(const auto&... values) { (write(values), ...); }

  std::string Finish() {
    writer_.EndArray();
    return writer_.Take();
  }

 private:
  void write(bool flag) { writer_.Bool(flag); }
  void write(int number) { writer_.Int(number); }
  void write(std::string_view bytes) { writer_.String(hex::Encode(bytes)); }
  void write(const crypto::BigInt& number) { write(number.Bytes()); }
  // The group's own JSON text becomes one hexadecimal string and so takes a single element of the
  // outer array.
  void write(const Group& group) { write(group.MarshalBinary()); }

  json::Writer writer_;
};

class SnapshotReader {
 public:
  explicit SnapshotReader(std::string_view snapshot) : reader_(snapshot), status_(reader_.BeginArray()) {}

  // The fold runs from left to right; after a failure the remaining values stay untouched and the
  // first error is kept.
  void operator()(auto&... values) { ((status_ = status_ ? next(values) : status_), ...); }

  Status Finish() {
    QX_TRY(status_, "decoding failure");
    if (QX_TRY(reader_.NextElement(), "decoding failure")) return Fail("decoding failure: too many values");
    QX_TRY(reader_.Finish(), "decoding failure");
    return {};
  }

 private:
  Status next(auto& value) {
    if (!QX_TRY(reader_.NextElement())) return Fail("too few values");
    return read(value);
  }

  // For bool and int these overloads win over the template below, which expects a hexadecimal
  // string.
  Status read(bool& flag) { return json::Read(reader_, flag); }
  Status read(int& number) { return json::Read(reader_, number); }

  template <class T>
  Status read(T& value) {
    const std::string digits = QX_TRY(reader_.ReadString());
    const std::string bytes = QX_TRY(hex::Decode(digits));
    if constexpr (std::same_as<T, Group>) {
      value = QX_TRY(Group::UnmarshalBinary(bytes));
    } else if constexpr (std::same_as<T, crypto::BigInt>) {
      value = crypto::BigInt::FromBytes(bytes);
    } else {
      value = T(bytes);
    }
    return {};
  }

  json::Reader reader_;
  Status status_;
};

}  // namespace qx::srp
