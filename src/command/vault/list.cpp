/*
 * Lists vaults, either those the current user can read or those of one group or one user,
 * optionally narrowed by permission. Validate makes sure that at most one of group and user is
 * given, and collect then picks the matching query. Run sorts the decrypted vaults, gives personal
 * vaults their display names and prints a short record for each.
 */
#include <algorithm>
#include <tuple>

#include "base/text/unicode.h"
#include "command/names.h"
#include "command/vault/vault.h"
#include "secrets/search/people.h"
#include "secrets/search/vault.h"
#include "terminal/flag/text.h"
#include "terminal/flag/vault.h"
#include "terminal/input/aliases.h"
#include "terminal/output/vault.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/vaults.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(List vaults.

By default, returns all vaults that the current user has read access to.)help";

constexpr char kExample[] = R"help(Get details for all vaults:

	qx vault list --format=json | qx vault get -

List the vaults that a group has access to:

	qx vault list --group security

List the vaults that a user has access to:

	qx vault list --user user@example.org

List only the vaults that a user may manage:

	qx vault list --user user@example.org --permission manage_vault

)help";

// Orders by three keys: a vault stored as "Private" first, since false sorts before true, then the
// name without regard to case, then the exact name. The order is thus Private, Apple, apple, Zoo,
// with "Apple" ahead of "apple" because capitals have lower byte values. The last key views the
// vault's own string, so the result must not outlive the vault.
auto sortKey(const local::DecryptedVault& vault) {
  const std::string_view name = vault.Attrs.Name;
  return std::tuple(name != "Private", text::ToLower(name), name);
}

class vaultListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "list",
                 .Aliases = input::CommandAliases("list"),
                 .Short = "List all vaults in the account",
                 .Long = kHelp,
                 .Example = kExample + VaultPermissionsLink()};
    constexpr char kPermissionUsage[] = "List only vaults that the specified user/group has this permission for.";
    cmd.Flags.Add("group", group_, "List vaults a group has access to.", {.Names = names::kGroup});
    cmd.Flags.Add("user", user_, "List vaults that a given user has access to.", {.Names = names::kUser});
    cmd.Flags.Add("permission", permissions_, kPermissionUsage);
    // Both spellings write to the same field; this one stays out of the help.
    cmd.Flags.Add("permissions", permissions_, kPermissionUsage, {.Hidden = true});
  }

  Status Validate() override {
    if (user_.IsSet() && group_.IsSet()) return Fail("The '--user' and '--group' flags are mutually exclusive.");
    return {};
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.CachedSession());
    auto vaults = QX_TRY(collect(*api));
    std::stable_sort(vaults.begin(), vaults.end(),
                     [](const auto& a, const auto& b) { return sortKey(a) < sortKey(b); });

    // After the sort, which takes the personal vault by its stored name.
    QX_TRY(search::NamePersonalVaults(*api, vaults));
    std::vector<output::PartialVault> records;
    for (const local::DecryptedVault& vault : vaults) records.push_back(output::PartialVaultFromLocal(vault));
    return deps_.Printer().PrintList(records);
  }

 private:
  // Relies on Validate: with both flags set, the group would win and the user be ignored. The
  // permission filter goes into each of the three queries.
  Result<std::vector<local::DecryptedVault>> collect(velmo::API& api) const {
    if (group_.IsSet()) {
      const auto group = QX_TRY(search::GroupFromQuery(api, group_.Value()));
      return api.Vaults().GetByGroup(group, permissions_.Value());
    }
    if (user_.IsSet()) {
      // The user is fetched together with its groups, and GetByUser is handed that record.
      const auto user = QX_TRY(search::UserFromQuery(api, user_.Value(), {model::user_attr::kGroups}));
      return api.Vaults().GetByUser(user, permissions_.Value());
    }
    return api.Vaults().GetAll(permissions_.Value());
  }

  flag::NonEmptyString group_;
  flag::NonEmptyString user_;
  flag::VaultPermissions permissions_;
};

}  // namespace

void RegisterVaultList(cli::Command& parent, Dependencies& deps) { Add<vaultListCommand>(parent, deps); }

}  // namespace qx::command
