#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "records/model/attributes.h"
#include "records/model/group.h"
#include "records/model/user.h"
#include "velmo/velmo.h"

// Users and groups by what a person calls them.
namespace qx::search {

// The one user with that e-mail address, ID or full name, fetched with the attributes. Deleted users do not count. By
// an address or a name, the record fetched has to answer to it still (model::User::AnswersTo), or the lookup fails.
Result<model::User> UserFromQuery(velmo::API& api, std::string_view query,
                                  const std::vector<model::UserAttribute>& attributes = {});

// The groups with that ID or name, fetched with the attributes and their public key; by a name, each record fetched has
// to carry it still, or the lookup fails.
Result<std::vector<model::Group>> GroupsFromQuery(velmo::API& api, std::string_view query,
                                                  std::vector<model::GroupAttribute> attributes = {});
// Both fail for several matches; only the first fails for none.
Result<model::Group> GroupFromQuery(velmo::API& api, std::string_view query,
                                    const std::vector<model::GroupAttribute>& attributes = {});
Result<std::optional<model::Group>> OptionalGroupFromQuery(velmo::API& api, std::string_view query,
                                                           const std::vector<model::GroupAttribute>& attributes = {});

}  // namespace qx::search
