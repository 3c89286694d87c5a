#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "records/model/keysets.h"
#include "security/crypto/keyset.h"
#include "security/crypto/muk.h"
#include "security/crypto/openings.h"

namespace qx::api {

struct OpenKeysets {
  std::shared_ptr<const crypto::KeysetV1> Active;  // the one that the master unlock key opens; null when there is none
  crypto::Keysets List;                            // in the order in which they were opened, the active one first
};

// Work that some open keysets make possible, such as opening the vaults whose keys they hold. Before each pass over the
// records `Work` is given the keysets open so far, and what it gives runs side by side with that pass; it is given
// each keyset that the pass opens too, with those, on the thread that opened it, so what waits for that keyset alone
// starts at once. It may be asked from several threads at once, and gives each piece of work once. The keysets that
// `Awaits` names are opened first in their pass.
using Alongside = std::vector<std::function<void()>>;
struct AlongsideKeysets {
  std::function<Alongside(const crypto::Keysets& open)> Work;
  std::function<bool(std::string_view keysetID)> Awaits;
};

// Opens every keyset to which a chain of keys leads from the master unlock key, and leaves the others out. With
// openings, the RSA decryptions that they hold are taken from there, and those made are noted there.
Result<OpenKeysets> DecryptKeysets(const crypto::MUK& muk, const model::EncryptedKeysets& encrypted,
                                   const AlongsideKeysets& alongside = {}, crypto::Openings* openings = nullptr);

}  // namespace qx::api
