/*
 * Changes a vault's Farwend Mode, its attributes, or both in one run. Validate turns away a run
 * that names no change, and Run then makes the Farwend Mode call before the attribute update.
 * These are separate calls, so the first can take effect and the second fail. The attribute update
 * starts from the looked-up vault, overwrites the fields that were given and sends the record back
 * encrypted.
 */
#include "command/halfway.h"
#include "command/query.h"
#include "command/vault/vault.h"
#include "secrets/search/vault.h"
#include "terminal/flag/text.h"
#include "terminal/flag/vault.h"
#include "terminal/usage/usage.h"
#include "velmo/api/vaults.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Edit a vault's name, description, icon, or Farwend Mode status. Specify the
vault by name or ID.

A vault with Farwend Mode on stays visible while a user has Farwend Mode on.
Vaults with Farwend Mode off are hidden from that user in the Torvane apps and
browser extension.

)help";

class vaultEditCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "edit",
                 .Short = "Edit a vault's name, description, icon, or Farwend Mode status",
                 .Long = kHelp + VaultIconHelp()};
    cmd.Flags.Add("name", name_, "Change the vault's `name`.");
    cmd.Flags.Add("description", description_, "Change the vault's `description`.");
    cmd.Flags.Add("icon", icon_, "Change the vault's `icon`.");
    cmd.Flags.Add("farwend-mode", farwendMode_, "Turn Farwend Mode on or off for the vault.");
    Bind(Arg(query_, kVaultArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override {
    // Value() is an optional bool, and the test is for its absence. Turning the mode off gives an
    // optional that holds false, which still counts as a change.
    if (!changesAttributes() && !farwendMode_.Value()) {
      return usage::Errorf(
          "Nothing to change. Use the '--name', '--description', '--icon' or '--farwend-mode' option.");
    }
    return RequireTarget(deps_.IO(), query_, kVaultArgMissing);
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.CachedSession());
    auto vault = QX_TRY(search::VaultFromQuery(*api, query_));
    const auto enable = farwendMode_.Value();
    if (enable) QX_TRY(api->Vaults().ChangeFarwendMode(vault.UUID, *enable));
    if (!changesAttributes()) return {};
    // Farwend Mode may already be changed here, so a failure in the attributes is reported
    // together with what was done.
    return ReportHalfway(deps_.IO(), enable ? "the vault's Farwend Mode was set" : "",
                         updateAttributes(api->Vaults(), std::move(vault)));
  }

 private:
  // An explicitly empty description counts as a change and clears the old one, while an empty icon
  // counts as not given.
  bool changesAttributes() const { return name_.IsSet() || description_.IsSet() || !icon_.empty(); }

  Status updateAttributes(const api::VaultAPI& vaults, local::DecryptedVault vault) const {
    if (name_.IsSet()) {
      // Only these two types can be renamed. The check stands before the icon upload, so a refused
      // rename uploads nothing.
      if (vault.Type != model::vault_type::kEveryone && vault.Type != model::vault_type::kUserCreated) {
        return Fail("You can't rename this vault.");
      }
      vault.Attrs.Name = name_.Value();
    } else if (vault.Type == model::vault_type::kPersonal) {
      // The lookup gave it its display name, which must not be stored.
      vault.Attrs.Name = QX_TRY(vaults.GetExisting(vault.UUID)).Attrs.Name;
    }
    if (description_.IsSet()) vault.Attrs.Desc = description_.Value();
    if (!icon_.empty()) vault.Attrs.Avatar = QX_TRY(vaults.UploadIcon(icon_));

    auto encrypted = QX_TRY(vault.Encrypt());
    // The update goes out without the vault's access entries.
    encrypted.Access.clear();
    return vaults.UpdateAttributes(encrypted);
  }

  std::string query_;
  flag::NonEmptyString name_;
  flag::StringFlag description_;
  std::string icon_;
  flag::FarwendMode farwendMode_;
};

}  // namespace

void RegisterVaultEdit(cli::Command& parent, Dependencies& deps) { Add<vaultEditCommand>(parent, deps); }

}  // namespace qx::command
