/*
 * Creates a vault from a name argument and three optional flags, then prints the new vault.
 * Register binds the arguments to fields and Run reads them, so Run relies on parsing having
 * filled them first. Create returns the vault in a form that must be decrypted before it can be
 * printed.
 */
#include "base/text/strings.h"
#include "command/vault/vault.h"
#include "terminal/output/vault.h"
#include "terminal/qxio/printer.h"
#include "terminal/usage/usage.h"
#include "velmo/api/vaults.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

// Holds three states where a plain bool has two: allow, deny, and not given, which leaves the
// choice to the account's policy.
class AdminManageFlag final : public cli::Value {
 public:
  // Text that does not parse leaves value_ as it was. With "false" the flag becomes kDeny, which
  // is not the same as leaving the flag out: that stays kAccountDefault.
  Status Set(std::string_view text) override {
    const Result<bool> allowed = text::ParseBool(text);
    if (!allowed) return usage::Errorf("Value must either be 'true' or 'false'");
    value_ = *allowed ? api::AdminManageOption::kAllow : api::AdminManageOption::kDeny;
    return {};
  }
  // Help would show a "0" as the default, and that reads as false.
  std::string String() const override {
    return value_ == api::AdminManageOption::kAccountDefault ? "" : std::to_string(static_cast<int>(value_));
  }
  std::string_view Type() const override { return "true|false"; }
  std::vector<std::string> Completions() const override { return {"true", "false"}; }

  api::AdminManageOption Value() const { return value_; }

 private:
  api::AdminManageOption value_ = api::AdminManageOption::kAccountDefault;
};

class vaultCreateCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "create", .Short = "Create a new vault", .Long = "Create a new vault \n\n" + VaultIconHelp()};
    cmd.Flags.Add("allow-admins-to-manage", allowAdminsToManage_,
                  "Set whether administrators can manage the vault. If not provided, the default policy for the "
                  "account applies.");
    cmd.Flags.Add("description", description_, "Set the vault's `description`.");
    cmd.Flags.Add("icon", icon_, "Set the vault icon.");
    Bind(Arg(name_, {.Name = "name"}));
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.CachedSession());
    // The name is checked before Create, so an empty one makes no vault.
    if (name_.empty()) return Fail("You cannot create a vault with no name.");
    const auto created = QX_TRY(api->Vaults().Create(name_, description_, icon_, allowAdminsToManage_.Value()));
    const auto vault = QX_TRY(api->Vaults().Decrypt(created));
    return deps_.Printer().Print(output::VaultFromLocal(vault));
  }

 private:
  std::string name_;
  std::string description_;
  std::string icon_;
  AdminManageFlag allowAdminsToManage_;
};

}  // namespace

void RegisterVaultCreate(cli::Command& parent, Dependencies& deps) { Add<vaultCreateCommand>(parent, deps); }

}  // namespace qx::command
