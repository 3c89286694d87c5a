#pragma once

#include <string_view>

#include "base/result/result.h"
#include "records/model/group.h"
#include "security/crypto/keyset.h"

namespace qx::local {

// A group whose only member is its creator, as manager. The recovery group gets a copy of the group's keyset.
Result<model::Group> NewGroup(std::string_view type, std::string_view name, std::string_view description,
                              std::string_view creatorUUID, const crypto::KeysetV1& creatorKeyset,
                              const crypto::KeysetV1& groupKeyset, const crypto::RSAPublicKey& recoveryKey);

}  // namespace qx::local
