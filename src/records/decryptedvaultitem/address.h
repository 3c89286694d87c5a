#pragma once

#include <string>

#include "records/decryptedvaultitem/stored_object.h"

namespace qx::decryptedvaultitem {

// The value of an address field. A field holds it as `json::ToValue(address)`.
struct AddressFieldValue {
  std::string City;
  std::string Country;  // usually a code such as "us", but may be any text
  std::string State;
  std::string Street;
  std::string Zip;
  StoredObject Raw;

  static void Describe(auto& self, auto& field) {
    field("city", self.City);
    field("country", self.Country);
    field("state", self.State);
    field("street", self.Street);
    field("zip", self.Zip);
  }
  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;
};

// One line, with the parts that the address's country writes, in its order, and with the country's name for its code.
std::string AddressMapToString(const json::Value& address);

}  // namespace qx::decryptedvaultitem
