#include <algorithm>
#include <iterator>

#include "base/text/strings.h"
#include "records/model/keysets.h"
#include "records/model/overview.h"
#include "sandbox/service/route.h"

namespace qx::sandbox {
namespace {

Result<Reply> account(Call& call) {
  const State& state = call.Stored;
  const std::set<std::string> attributes = call.Words();
  model::Account account = state.Account;
  if (!attributes.contains("tier")) account.Tier.reset();
  if (attributes.contains("me")) account.Me = state.UserRecord(call.Me(), {"pubkey", "groups", "vault-access"});
  if (attributes.contains("users")) {
    for (const auto& [id, user] : state.Users) {
      if (call.FindUser(id)) account.Users.push_back(Summary(state.UserRecord(user)));
    }
  }
  for (const auto& [id, group] : state.Groups) {
    if (!call.FindGroup(id)) continue;
    const bool isRecovery = group.Type == model::group_type::kRecovery;
    if (isRecovery && attributes.contains("recovery-group")) {
      account.Groups.push_back(state.GroupRecord(group, {"pubkey"}));
    } else if (attributes.contains("groups")) {
      account.Groups.push_back(state.GroupRecord(group, attributes));
    }
  }
  return account;
}

// Asks for what an overview reads of a vault some vaults before it reads it: a thousand vaults' records lie apart and
// are no longer cached when the next overview comes, and each vault would otherwise wait for its loads in turn.
void prefetch(const std::pair<const std::string, Vault>& entry) {
  __builtin_prefetch(entry.first.data());
  for (const model::VaultAccess& access : entry.second.Record.Access) __builtin_prefetch(access.AccessorUUID.data());
}

Result<Reply> overview(Call& call) {
  State& state = call.Stored;
  const std::optional<State::ShownOverview>& last = state.LastOverview;
  if (last && last->Changes == state.Changes && last->UserUUID == call.Session->UserUUID)
    return Reply::Bytes(last->Body);
  const model::User me = state.UserRecord(call.Me());
  model::AccountOverview overview{.Notifier = text::ReplaceFirst(state.URL, "https", "wss") + "/notifier",
                                  .AccountVersion = state.Account.AttrVersion,
                                  .TemplateVersion = static_cast<uint32_t>(state.Templates.Version),
                                  .UserVersion = me.AttrVersion,
                                  .KeysetVersion = me.KeysetVersion,
                                  .UserOverview = {me.CombinedPermissions},
                                  .SupportsItemUsage = state.SupportsItemUsage};
  if (const auto& robot = call.Me().ServiceAccount) overview.ServiceAccount = {.TokensVersion = robot->TokensVersion};
  const std::vector<std::string_view> accessors = state.AccessorsOf(me.UUID);
  overview.Vaults.reserve(state.Vaults.size());
  auto ahead = std::next(state.Vaults.begin(), std::min<ptrdiff_t>(8, std::ssize(state.Vaults)));
  for (const auto& [id, vault] : state.Vaults) {
    if (ahead != state.Vaults.end()) prefetch(*ahead++);
    if (!state.Shows(vault, accessors)) continue;
    const model::Vault& record = vault.Record;
    overview.Vaults.push_back({id, record.Type, record.AttrVersion, record.ContentVersion, vault.AccessVersion});
  }
  Reply reply(overview);
  state.LastOverview = {state.Changes, call.Session->UserUUID, reply.Body};
  return reply;
}

Result<Reply> keysets(Call& call) {
  const User& me = call.Me();
  model::EncryptedKeysets keysets{.Version = me.Record.KeysetVersion, .Keysets = {me.Keyset}};
  for (const model::GroupMembership& membership : call.Stored.MembershipsOf(me.Record.UUID)) {
    if (membership.Keyset) keysets.Keysets.emplace_back(*membership.Keyset);
  }
  return keysets;
}

Result<Reply> provisioningDetails(Call& call) {
  State& state = call.Stored;
  const auto groupOfType = [&](std::string_view type) -> std::optional<model::Group> {
    const model::Group* group = state.GroupByType(type);
    if (group == nullptr) return std::nullopt;
    return state.GroupRecord(*group, {"pubkey", "memberships"});
  };
  std::optional<model::Group> managers;
  for (const auto& [id, group] : state.Groups) {
    if (call.FindGroup(id) && group.IsProvisionManagers()) managers = state.GroupRecord(group, {"pubkey"});
  }
  if (!managers) return Refusal(403, "no_provision_manager_group");
  return model::ProvisioningAccountDetails{.AccountType = state.Account.Type,
                                           .PM = state.UserRecord(call.Me(), {"pubkey", "groups"}),
                                           .PMGroup = managers,
                                           .TeamMembersGroup = groupOfType(model::group_type::kTeamMembers),
                                           .RecoveryGroup = groupOfType(model::group_type::kRecovery)};
}

Result<Reply> workspace(Call& call) { return call.Stored.Workspace; }

Result<Reply> oldWorkspace(Call& call) {
  model::ProvisioningWorkspaceSettingsDEPRECATED settings;
  for (const auto& [id, group] : call.Stored.Workspace.ExternalGroupIDMappings) settings.ExternalGroupIDs.push_back(id);
  return settings;
}

Result<Reply> updateWorkspace(Call& call) {
  call.Stored.Workspace = QX_TRY(call.Read<model::ProvisioningWorkspaceSettings>());
  return Reply();
}

Result<Reply> templates(Call& call) { return call.Stored.Templates; }
Result<Reply> events(Call& call) { return call.Stored.Events; }
Result<Reply> emailChanges(Call& call) { return call.Stored.EmailChanges; }

Result<Reply> uploadImage(Call& call) {
  const std::string name = NewID() + ".png";
  call.Stored.Files[name] = {.Content = std::move(call.Body)};
  return Reply::Bytes(name);
}

}  // namespace

Routes AccountRoutes() {
  return {
      {"GET /api/v3/account", account},
      {"GET /api/v2/overview", overview, Route::kSealed, true},
      {"GET /api/v2/account/keysets", keysets},
      {"GET /api/v1/provision/account", provisioningDetails},
      {"GET /api/v3/provision/workspace/settings", workspace},
      {"GET /api/v2/provision/workspace/settings", oldWorkspace},
      {"PUT /api/v3/provision/workspace/settings", updateWorkspace},
      {"GET /api/v4/templates", templates},
      {"GET /api/v2/auditevents/*/*", events},
      {"GET /api/v1/emailchange/propose", emailChanges},
      {"POST /api/v1/image", uploadImage, Route::kUnsealed},
  };
}

}  // namespace qx::sandbox
