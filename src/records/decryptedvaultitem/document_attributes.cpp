#include "records/decryptedvaultitem/document_attributes.h"

namespace qx::decryptedvaultitem {

Status DocumentAttributes::ReadJSON(json::Reader& reader) { return StoredObject::Read(reader, *this); }
void DocumentAttributes::WriteJSON(json::Writer& writer) const { Raw.Write(writer, *this); }

}  // namespace qx::decryptedvaultitem
