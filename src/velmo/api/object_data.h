#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/model/group.h"
#include "records/model/object_data.h"
#include "records/objects/data_value.h"
#include "security/crypto/keyset.h"
#include "velmo/api/hub.h"

namespace qx::api {

// Nobody has full access to the type yet, and that has to come before access to single objects.
inline constexpr Sentinel ErrObjectDataAccessNotDefined{"ObjectDataAccess not defined for object type"};

// Opens each with the signed-in user's keyset that it names.
Result<crypto::Keysets> DecryptEncryptedKeysets(KeysetController& source, const crypto::EncryptedKeysets& keysets);

// The secrets of integrations. Each group with access to a type has a keyset for it, and its own copy of each value.
// The types, scopes and permission words are in records/objects/data_value.h.
class ObjectDataController final : public Resource {
 public:
  using Access = model::ObjectDataAccessDeprecated;
  using CombinedAccess = model::UserCombinedObjectDataAccessDeprecated;
  using Words = std::vector<std::string>;
  using Resource::Resource;

  // The last one read is kept until something is granted or stored here; a removal leaves it.
  Result<CombinedAccess> GetUserCombinedObjectDataAccess(std::string_view type);
  Status GetObjectData(std::string_view type, std::string_view objectUUID, objects::DataValue& target);
  // Sets the type up first if that has not been done.
  Status AddObjectData(std::string_view type, std::string_view objectUUID, const objects::DataValue& value);

  // Gives full access to the groups that the service requires.
  Status BootstrapObjectDataAccess(std::string_view type);
  // Access to every object for those groups and for this one, which needs its public key and may be null. Gives the
  // record of this one. What was granted before a failure stays.
  Result<std::optional<Access>> AddObjectDataAccess(std::string_view type, std::string_view scope,
                                                    const model::Group* group, const Words& words = {});
  Result<Access> AddSomeObjectDataAccess(std::string_view type, std::string_view objectUUID, const model::Group& group,
                                         const Words& words);

  Status RemoveObjectDataAccess(std::string_view type, const model::Group& group) const;
  Status RemoveObjectDataForAccessor(std::string_view type, std::string_view objectUUID,
                                     const model::Group& group) const;

 private:
  struct Copy;
  Result<std::optional<CombinedAccess>> combinedAccess(std::string_view type);
  Result<Copy> readableCopy(std::string_view type, std::string_view objectUUID);
  Result<std::vector<model::ObjectDataTransition>> reEncryptObjectData(const Access& access, std::string_view type,
                                                                       std::string_view objectUUID, const Words& words);
  void forget();

  std::mutex mutex_;
  std::string cachedType_;
  std::optional<CombinedAccess> cachedCODA_;
};

}  // namespace qx::api
