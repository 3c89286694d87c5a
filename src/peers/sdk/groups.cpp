/*
 * Turns a group lookup into a named call on the client, with the parameters as JSON.
 */
#include "peers/sdk/groups.h"

namespace qx::sdk {

GroupsAPI Client::Groups() const { return GroupsAPI(*this); }

Result<Group> GroupsAPI::Get(std::string_view groupID, const GroupGetParams& groupParams) const {
  return client_.Invoke<Group>("GroupsGet", {{"group_id", groupID}, {"group_params", json::ToValue(groupParams)}});
}

}  // namespace qx::sdk
