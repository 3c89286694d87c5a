#include "records/decryptedvaultitem/address.h"

#include <vector>

#include "base/list/list.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "records/decryptedvaultitem/field.h"

namespace qx::decryptedvaultitem {
namespace {

// Arrays rather than pointers, so that loading the program relocates nothing.
struct AddressFormat {
  char Code[6];
  char Order[6];  // Street, City, sTate, Zip, couNtry
  char Name[46];
};

constexpr AddressFormat kAddressFormats[] = {
#include "records/decryptedvaultitem/address_formats.inc"
};

constexpr std::string_view kDefaultOrder = "sctnz";

const AddressFormat* findFormat(std::string_view code) {
  return list::Find(kAddressFormats, code, &AddressFormat::Code);
}

std::string_view keyOfPart(char letter) {
  switch (letter) {
    case 's': return "street";
    case 'c': return "city";
    case 't': return "state";
    case 'z': return "zip";
    default: return "country";
  }
}

std::string partText(const json::Value& address, std::string_view key) { return ScalarText(address[key]).value_or(""); }

}  // namespace

Status AddressFieldValue::ReadJSON(json::Reader& reader) { return StoredObject::Read(reader, *this); }
void AddressFieldValue::WriteJSON(json::Writer& writer) const { Raw.Write(writer, *this); }

std::string AddressMapToString(const json::Value& address) {
  const AddressFormat* format = findFormat(text::ToUpper(partText(address, "country")));
  std::vector<std::string> parts;
  for (const char letter : format != nullptr ? format->Order : kDefaultOrder) {
    const std::string_view key = keyOfPart(letter);
    std::string part = format != nullptr && key == "country" ? format->Name : partText(address, key);
    if (!part.empty()) parts.push_back(std::move(part));
  }
  return text::Join(parts, ", ");
}

}  // namespace qx::decryptedvaultitem
