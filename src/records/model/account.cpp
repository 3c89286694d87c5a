#include "records/model/account.h"

#include <algorithm>

#include "core/settings/settings.h"

namespace qx::model {
namespace {

using namespace account_type;

std::string_view oneOf(std::string_view type, std::initializer_list<std::string_view> known) {
  const auto found = std::ranges::find(known, type);
  return found != known.end() ? *found : kUnknown;
}

}  // namespace

bool Tier::HasFeature(std::string_view feature) const { return std::ranges::count(Features, feature) != 0; }

bool Tier::IsTeamTier() const { return std::ranges::count(settings::kTeamPlans, Name) != 0; }

std::string_view Tier::GetAccountType() const {
  return AccountType == kBusiness && IsTeamTier() ? kTeam : oneOf(AccountType, {kBusiness, kFamily, kIndividual});
}

std::string Account::String() const { return json::Encode(*this); }

const Group* Account::FindGroupByType(std::string_view type) const {
  const auto found = std::ranges::find(Groups, type, &Group::Type);
  return found != Groups.end() ? &*found : nullptr;
}

std::string_view Account::AccountType() const {
  return Tier ? Tier->GetAccountType() : oneOf(Type, {kBusiness, kFamily, kIndividual, kTeam});
}

}  // namespace qx::model
