#include "command/item/item.h"
#include "command/names.h"
#include "command/query.h"
#include "secrets/search/item.h"
#include "terminal/flag/duration.h"
#include "terminal/usage/usage.h"
#include "velmo/api/items.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Share a copy of an item through a unique link.

Anyone who has the link can open it, unless you name the recipients with
--emails. Later edits are not shared until you share the item again.

File attachments and Document items can't be shared.)";

constexpr char kExample[] = R"(Share an item with one person for two hours:

	qx item share Router --emails grace@example.com --expires-in 2h)";

class itemShareCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    constexpr char kExpiryUsage[] =
        "Expire link after the duration specified in (s)econds, (m)inutes, (h)ours, (d)ays, and/or (w)eeks. (default "
        "7d)";

    cmd.About = {.Use = "share", .Short = "Share an item", .Long = kHelp, .Example = kExample};
    cmd.Flags.Add("vault", vaultQuery_, "Look for the item in this vault.", {.Names = names::kVault});
    cmd.Flags.Add("expires-in", expiresIn_, kExpiryUsage);
    cmd.Flags.Add("expiry", expiresIn_, kExpiryUsage, {.Hidden = true});
    cmd.Flags.Add("emails", emails_, "Email addresses to share with.");
    cmd.Flags.Add("view-once", viewOnce_, "Expire link after a single view.");
    Bind(Arg(itemQuery_, {.Use = "{ <itemName> | <itemID> }", .Names = names::kItem}));
  }

  Status Validate() override {
    QX_TRY(RequireTarget(itemQuery_, "you must provide the <item> argument"));
    if (expiresIn_.IsNegative()) return usage::Errorf("--expires-in cannot be negative");
    return {};
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const auto item = QX_TRY(search::ItemFromQuery(*api, itemQuery_, vaultQuery_));
    const std::string link =
        QX_TRY(api->Items().Share(item, {.Expiry = expiresIn_.Value(), .Emails = emails_, .ViewOnce = viewOnce_}));
    return deps_.IO().Stdout().Print("{}\n", link);
  }

 private:
  std::string itemQuery_;
  std::string vaultQuery_;
  flag::Duration expiresIn_;
  std::vector<std::string> emails_;
  bool viewOnce_ = false;
};

}  // namespace

void RegisterItemShare(cli::Command& parent, Dependencies& deps) { Add<itemShareCommand>(parent, deps); }

}  // namespace qx::command
