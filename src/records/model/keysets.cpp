#include "records/model/keysets.h"

#include "base/list/list.h"
#include "security/crypto/muk.h"

namespace qx::model {

const crypto::EncryptedKeysetV1* EncryptedKeysets::EncryptedByMP() const {
  for (const crypto::EncryptedKeyset& keyset : Keysets) {
    const auto record = keyset.AsV1();
    if (record && (*record)->EncryptedBy == crypto::kMUKKeyID) return *record;
  }
  return nullptr;
}

bool EncryptedKeysets::IncludesKeyset(std::string_view uuid) const {
  return list::Contains(Keysets, uuid, &crypto::EncryptedKeyset::GetUUID);
}

}  // namespace qx::model
