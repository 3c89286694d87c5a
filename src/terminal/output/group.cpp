#include "terminal/output/group.h"

#include "records/model/group.h"
#include "terminal/output/letters.h"
#include "terminal/output/vault.h"

namespace qx::output {
namespace {

constexpr LetterWord kStates[] = {{"A", "ACTIVE"}, {"D", "DELETED"}};
constexpr LetterWord kTypes[] = {
    {"A", "ADMINISTRATORS"},
    {"C", "BACKOFFICE_CONTENT"},
    {"D", "BACKOFFICE_ADVANCED"},
    {"E", "EXTERNAL_ACCOUNT_MANAGERS"},
    {"F", "BACKOFFICE_FINANCE"},
    {"M", "TEAM_MEMBERS"},
    {"O", "OWNERS"},
    {"R", "RECOVERY"},
    {"T", "MSP_TECHNICIANS"},
    {"U", "USER_DEFINED"},
    {"V", "BACKOFFICE_DEVELOPERS"},
    {"W", "BACKOFFICE_SECURITY"},
    {"X", "BACKOFFICE_USERS"},
    {"Y", "BACKOFFICE_BILLING"},
    {"Z", "BACKOFFICE_OWNERS"},
};

constexpr GroupPermission kPermissions[] = {
    {0x100, "RECOVER_ACCOUNTS", "Recover"},
    {0x200, "VIEW_ADMINISTRATIVE_SIDEBAR", "ViewAdminConsole"},
    {0x400, "VIEW_ACTIVITIES_LOG", "ViewActivities"},
    {0x800, "VIEW_TEMPLATES", "ViewTemplates"},
    {0x1000, "VIEW_PEOPLE", "ViewPeople"},
    {0x2000, "ADD_PERSON", "AddPerson"},
    {0x4000, "CHANGE_PERSON_NAME", "ChangePersonName"},
    {0x8000, "SUSPEND_PERSON", "SuspendPerson"},
    {0x10000, "DELETE_PERSON", "DeletePerson"},
    {0x20000, "VIEW_VAULTS", "ViewVaults"},
    {0x80000, "CREATE_VAULTS", "CreateVault"},
    {0x100000, "MANAGE_TEMPLATES", "ManageTemplates"},
    {0x200000, "MANAGE_VAULTS", "ManageVaults"},
    {0x800000, "MANAGE_GROUPS", "ManageGroups"},
    {0x1000000, "VIEW_TEAM_SETTINGS", "ViewTeamSettings"},
    {0x2000000, "CHANGE_TEAM_SETTINGS", "ChangeTeamSettings"},
    {0x4000000, "CHANGE_TEAM_ATTRIBUTES", "ChangeTeamAttrs"},
    {0x8000000, "CHANGE_TEAM_DOMAIN", "ChangeTeamDomain"},
    {0x10000000, "SUSPEND_TEAM", "SuspendTeam"},
    {0x20000000, "DELETE_TEAM", "DeleteTeam"},
    {0x40000000, "VIEW_BILLING", "ViewBilling"},
    {0x80000000, "MANAGE_BILLING", "ManageBilling"},
    {0x10000000000, "PROVISION_PEOPLE", "ProvisionPeople"},
};

}  // namespace

Human PartialGroup::HumanReadable(TimeFormatter) const { return Human::Row({{"ID", ID}, {"Name", Name}}); }

Human Group::HumanReadable(TimeFormatter formatTime) const {
  return Human::Labelled({{"ID", ID},
                          {"Name", Name},
                          {"Description", Description},
                          {"Created", formatTime(CreatedAt)},
                          {"Type", Type},
                          {"Permissions", Permissions}});
}

Human PermissionsGroup::HumanReadable(TimeFormatter) const {
  return Human::Row({{"ID", ID}, {"Name", Name}, {"Permissions", Human::Permissions(Permissions)}});
}

std::span<const GroupPermission> GroupPermissions() { return kPermissions; }

PartialGroup PartialGroupFromLocal(const model::Group& group) {
  return {.ID = group.UUID,
          .Name = group.Name,
          .Description = group.Desc,
          .State = WordFor(group.State, kStates, "INACTIVE"),
          .CreatedAt = group.CreatedAt};
}

Group GroupFromLocal(const model::Group& group) {
  std::vector<std::string> permissions;
  for (const auto& [mask, name, word] : kPermissions) {
    if (group.HasPermission(mask)) permissions.emplace_back(name);
  }
  return {PartialGroupFromLocal(group), group.UpdatedAt, std::move(permissions),
          WordFor(group.Type, kTypes, "UNKNOWN_TYPE")};
}

PermissionsGroup PermissionsGroupFromLocal(const model::Group& group, std::string_view vaultID,
                                           std::string_view accountType) {
  for (const model::VaultAccess& access : group.VaultAccess) {
    if (access.VaultUUID == vaultID)
      return {PartialGroupFromLocal(group), ACLToPermissionList(access.ACL, accountType)};
  }
  return {PartialGroupFromLocal(group)};
}

}  // namespace qx::output
