#pragma once

#include <string>
#include <string_view>

#include "base/json/record.h"

// The two documents of an item, overview and details, in clear.
namespace qx::decryptedvaultitem {

// The JSON object from which a record was read. Other clients put keys into an item that we do not know, so every
// record of the item documents keeps its object and writes its own keys over it: a key that it does not know, or leaves
// out, survives. Numbers survive as they were written.
//
// A preserving record has Describe, a member `StoredObject Raw`, and ReadJSON and WriteJSON built on Read and Write.
class StoredObject {
 public:
  bool empty() const { return text_.empty(); }

  // The record is unchanged after a failure. Null reads as an empty record.
  template <class Record>
  static Status Read(json::Reader& reader, Record& record, Record fresh = {}) {
    record = QX_TRY(Parse(std::string(QX_TRY(reader.ReadRaw())), std::move(fresh)));
    return {};
  }

  // For a whole document: one pass over the text, and no copy of it.
  template <class Record>
  static Result<Record> Parse(std::string text, Record record = {}) {
    json::Reader reader(text);
    if (!reader.SkipNull()) QX_TRY(json::ReadFields(reader, record));
    QX_TRY(reader.Finish());
    StoredObject& stored = record.Raw;
    stored.text_ = std::move(text);
    return record;
  }

  // Keys come out in ascending byte order.
  template <class Record>
  void Write(json::Writer& writer, const Record& record) const {
    json::Writer known;
    json::WriteFields(known, record);
    overlay(writer, known.Take());
  }

  // Like the reader, these ignore the letter case of the key.
  bool HoldsList(std::string_view key) const;
  void Erase(std::string_view key);
  void EraseUnlessEmpty(std::string_view key);

 private:
  void overlay(json::Writer& writer, std::string_view known) const;
  void eraseIf(std::string_view key, bool (*condition)(const json::Value&));

  std::string text_;
};

}  // namespace qx::decryptedvaultitem
