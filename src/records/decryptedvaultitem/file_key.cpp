#include "records/decryptedvaultitem/file_key.h"

namespace qx::decryptedvaultitem {

Status FileKey::ReadJSON(json::Reader& reader) { return StoredObject::Read(reader, *this); }
void FileKey::WriteJSON(json::Writer& writer) const { Raw.Write(writer, *this); }

}  // namespace qx::decryptedvaultitem
