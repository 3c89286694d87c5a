#include "records/model/user.h"

#include "base/list/list.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::model {
namespace {

std::string joinNames(std::string_view first, std::string_view last) {
  return std::string(text::TrimSpace(text::Join({text::TrimSpace(first), text::TrimSpace(last)}, " ")));
}

bool answersTo(std::string_view first, std::string_view last, std::string_view email, std::string_view query) {
  if (text::Contains(query, '@')) return text::EqualFold(email, query);
  return text::EqualFold(joinNames(first, last), query);
}

PersonName splitName(std::string_view name) {
  const auto [given, family, found] = text::Cut(text::TrimSpace(name), " ");
  return {.Given = std::string(given), .Family = std::string(found ? family : given)};
}

bool stateIn(const User& user, std::string_view states) {
  return user.State.size() == 1 && text::Contains(states, user.State[0]);
}

}  // namespace

std::string User::FullName() const {
  const std::string_view name = text::TrimSpace(Name);
  return name.empty() ? joinNames(FirstName, LastName) : std::string(name);
}

PersonName User::GivenAndFamilyName() const { return splitName(Name); }

bool User::BelongsToGroup(std::string_view groupUUID) const {
  return list::Contains(Memberships, groupUUID, &GroupMembership::GroupUUID);
}

bool User::AnswersTo(std::string_view query) const { return answersTo(FirstName, LastName, Email, query); }

bool User::IsActive() const { return stateIn(*this, "1234AT"); }
bool User::CanBeSuspended() const { return !IsServiceAccount() && stateIn(*this, "13AD"); }
bool User::CanBeReactivated() const { return !IsServiceAccount() && stateIn(*this, "5S"); }
bool User::CanBeRecovered() const { return !IsServiceAccount() && stateIn(*this, "A1"); }
bool User::CanBeDeleted() const { return stateIn(*this, "345PSTV") || (IsServiceAccount() && stateIn(*this, "A")); }
bool User::ShouldBeDeleted() const { return stateIn(*this, "4PTV"); }
bool User::InTrustLogUserState() const { return stateIn(*this, "12345ABMNST"); }

std::string PartialUser::FullName() const { return joinNames(FirstName, LastName); }
PersonName PartialUser::GivenAndFamilyNamePartial() const { return splitName(Name); }
bool PartialUser::AnswersTo(std::string_view query) const { return answersTo(FirstName, LastName, Email, query); }

}  // namespace qx::model
