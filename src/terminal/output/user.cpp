#include "terminal/output/user.h"

#include "records/model/user.h"
#include "terminal/output/letters.h"
#include "terminal/output/vault.h"

namespace qx::output {
namespace {

constexpr LetterWord kTypes[] = {
    {"R", "MEMBER"}, {"S", "SERVICE_ACCOUNT"}, {"E", "EXTERNAL_ACCOUNT_MANAGER"}, {"G", "GUEST"}};
constexpr LetterWord kRoles[] = {{"A", "MANAGER"}, {"R", "MEMBER"}};
constexpr LetterWord kStates[] = {
    {"1", "RECOVERY_STARTED"},
    {"2", "RECOVERY_ACCEPTED"},
    {"3", "TRANSFER_STARTED"},
    {"4", "TRANSFER_ACCEPTED"},
    {"5", "TRANSFER_SUSPENDED"},
    {"A", "ACTIVE"},
    {"B", "PROVISION_SUSPENDED"},
    {"D", "DELETED"},
    {"N", "PROVISIONED"},
    {"P", "PENDING"},
    {"R", "TEAM_REGISTRATION_INITIATED"},
    {"S", "SUSPENDED"},
    {"T", "TRANSFER_PENDING"},
    {"V", "EMAIL_VERIFIED_BUT_REGISTRATION_INCOMPLETE"},
};

PartialUser withoutTimes(const auto& user) {
  return {.ID = user.UUID,
          .Name = user.Name,
          .Email = user.Email,
          .Type = WordFor(user.Type, kTypes, "UNKNOWN"),
          .State = UserStateFromModel(user.State)};
}

}  // namespace

Human PartialUser::HumanReadable(TimeFormatter) const {
  return Human::Labelled({{"ID", ID}, {"Name", Name}, {"Email", Email}, {"State", State}, {"Type", Type}});
}

Human User::HumanReadable(TimeFormatter formatTime) const {
  const auto ifSet = [&](const std::optional<time::Time>& when) {
    return when && !when->IsZero() ? formatTime(*when) : "";
  };
  Human form = PartialUser::HumanReadable(formatTime);
  form.Add("Created", ifSet(CreatedAt));
  form.Add("Updated", ifSet(UpdatedAt));
  form.Add("Last Authentication", ifSet(LastAuthAt));
  form.Add("Expires", ifSet(ExpiresAt));
  return form;
}

Human PermissionsUser::HumanReadable(TimeFormatter) const {
  return Human::Row({{"Name", Name}, {"Email", Email}, {"Permissions", Human::Permissions(Permissions)}});
}

Human GroupUser::HumanReadable(TimeFormatter formatTime) const {
  Human form = PartialUser::HumanReadable(formatTime);
  form.Add("Role", Role);
  return form;
}

std::string UserStateFromModel(std::string_view letter) { return WordFor(letter, kStates, "UNKNOWN"); }

User UserFromModel(const model::User& user) {
  User record{withoutTimes(user)};
  record.CreatedAt = user.CreatedAt;
  record.UpdatedAt = user.UpdatedAt;
  record.LastAuthAt = user.LastAuthAt;
  return record;
}

PartialUser PartialUserFromPartialModel(const model::PartialUser& user) { return withoutTimes(user); }

PermissionsUser VaultUserFromPartialModel(const model::PartialUser& user, uint64_t acl, std::string_view accountType) {
  return {withoutTimes(user), ACLToPermissionList(acl, accountType)};
}

GroupUser GroupUserFromPartialModel(const model::PartialUser& user, std::string_view role) {
  return {withoutTimes(user), WordFor(role, kRoles, "")};
}

}  // namespace qx::output
