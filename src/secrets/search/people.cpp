#include "secrets/search/people.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/errors/errors.h"
#include "core/uuid/uuid.h"
#include "velmo/api/account.h"
#include "velmo/api/groups.h"
#include "velmo/api/users.h"

namespace qx::search {
namespace {

// Empty when nobody matches.
Result<std::string> userUUIDFromQuery(velmo::API& api, std::string_view query) {
  // It would equal the full name of anyone who has neither a first nor a last name.
  if (query.empty()) return "";
  if (text::Contains(query, '@')) {
    const auto user = QX_TRY(api.Users().GetByEmail(query));
    return user ? user->UUID : "";
  }
  if (uuid::IsUpperShort(query)) return std::string(query);

  auto users = QX_TRY(api.Account().GetInfo({model::account_attr::kUsers})).Users;
  std::erase_if(users, [&](const model::PartialUser& user) { return !user.AnswersTo(query); });
  if (users.size() > 1) {
    return Fail("There are {} users that match {}. Try again with the user's UUID or email address instead.",
                users.size(), QuoteStart(query));
  }
  return users.empty() ? "" : users.front().UUID;
}

}  // namespace

// A user or group found by a name or an address is fetched as found by it (GetFound), so that the record acted on is
// one that still answers to it, whatever the listing that gave its ID was.
Result<model::User> UserFromQuery(velmo::API& api, std::string_view query,
                                  const std::vector<model::UserAttribute>& attributes) {
  query = text::TrimSpace(query);
  if (const std::string uuid = QX_TRY(userUUIDFromQuery(api, query)); !uuid.empty()) {
    const std::string_view foundAs = uuid == query ? std::string_view() : query;
    // One that qx deleted reads as not found.
    Result<model::User> user = api.Users().GetFound(uuid, foundAs, attributes);
    if (!user && !errors::Is(user, errors::kNotFound)) return user.error();
    if (user && !user->UUID.empty() && user->State != model::user_state::kDeleted) return *std::move(user);
  }
  return Fail("{} isn't a user in this account. Specify the user with their UUID, email address, or name.",
              QuoteStart(query));
}

Result<std::vector<model::Group>> GroupsFromQuery(velmo::API& api, std::string_view query,
                                                  std::vector<model::GroupAttribute> attributes) {
  attributes.push_back(model::group_attr::kPubkey);
  std::vector<model::Group> groups;
  // It would equal the name of any group without one.
  if (query.empty()) return groups;
  if (uuid::IsShort(query)) {
    model::Group group = QX_TRY(api.Groups().GetByUUID(query, attributes));
    if (group.State == model::group_state::kActive) groups.push_back(std::move(group));
    return groups;
  }
  for (const model::Group& listed : QX_TRY(api.Groups().GetAll())) {
    if (listed.AnswersTo(query)) groups.push_back(QX_TRY(api.Groups().GetFound(listed.UUID, query, attributes)));
  }
  return groups;
}

Result<std::optional<model::Group>> OptionalGroupFromQuery(velmo::API& api, std::string_view query,
                                                           const std::vector<model::GroupAttribute>& attributes) {
  auto groups = QX_TRY(GroupsFromQuery(api, query, attributes));
  if (groups.empty()) return std::nullopt;
  if (groups.size() > 1) {
    return Fail("There are {} groups that match {}. Try again with the group's UUID instead.", groups.size(),
                QuoteStart(query));
  }
  return std::move(groups.front());
}

Result<model::Group> GroupFromQuery(velmo::API& api, std::string_view query,
                                    const std::vector<model::GroupAttribute>& attributes) {
  auto group = QX_TRY(OptionalGroupFromQuery(api, query, attributes));
  if (!group)
    return Fail("{} isn't a group in this account. Specify the group with its UUID or name.", QuoteStart(query));
  return *std::move(group);
}

}  // namespace qx::search
