/*
 * Works out an account's effective type and searches its plan and groups.
 */
#include "records/model/account.h"

#include "base/list/list.h"
#include "core/settings/settings.h"

namespace qx::model {
namespace {

using namespace account_type;

// Returns the listed constant, not the caller's view, so the result does not depend on the
// record's lifetime.
std::string_view oneOf(std::string_view type, std::initializer_list<std::string_view> known) {
  const auto* found = list::Find(known, type);
  return found != nullptr ? *found : kUnknown;
}

}  // namespace

bool Tier::HasFeature(std::string_view feature) const { return list::Contains(Features, feature); }

bool Tier::IsTeamTier() const { return list::Contains(settings::kTeamPlans, Name); }

std::string_view Tier::GetAccountType() const {
  // "B" on a team plan gives "T" and on another plan "B"; an unlisted letter gives "U".
  return AccountType == kBusiness && IsTeamTier() ? kTeam : oneOf(AccountType, {kBusiness, kFamily, kIndividual});
}

std::string Account::String() const { return json::Encode(*this); }

const Group* Account::FindGroupByType(std::string_view type) const { return list::Find(Groups, type, &Group::Type); }

std::string_view Account::AccountType() const {
  return Tier ? Tier->GetAccountType() : oneOf(Type, {kBusiness, kFamily, kIndividual, kTeam});
}

}  // namespace qx::model
