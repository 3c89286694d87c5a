#include "command/item/display.h"
#include "command/item/flags.h"
#include "command/item/item.h"
#include "command/item/saving.h"
#include "command/names.h"
#include "core/errors/errors.h"
#include "core/uuid/uuid.h"
#include "secrets/search/item.h"
#include "secrets/search/vault.h"
#include "terminal/flag/text.h"
#include "terminal/input/aliases.h"
#include "velmo/api/items.h"

namespace qx::command {
namespace {

using local::DecryptedVaultItem;

constexpr char kHelp[] = R"(Move an item between vaults.

This creates a copy in the destination vault and deletes the original, so the
item gets a new ID. The original can be restored, or deleted for good, from
Recently Deleted in the Torvane apps.

Moving an item may change who can see it.)";

constexpr char kExample[] = R"(Move an item to a shared vault:

	qx item move Router --current-vault Employee --destination-vault Office)";

Result<DecryptedVaultItem> copyItem(DecryptedVaultItem item, std::string_view vaultUUID) {
  item.UUID = QX_TRY(uuid::New()).Short();
  item.CreatedAt = item.UpdatedAt = time::Time::Now();
  item.ItemVersion = 1;
  item.VaultUUID = vaultUUID;
  return item;
}

// Whether the service said no. After any other failure, such as a lost reply, it may have made the change.
bool wasRefused(const Error& failure) {
  if (failure.As<errors::RateLimitError>() != nullptr) return true;
  const auto* core = failure.As<errors::Error>();
  const errors::ResponseType code = core != nullptr ? core->UnwrapAll().Code : 0;
  return code != 0 && code / 100 != 5;
}

class itemMoveCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "move",
                 .Aliases = input::CommandAliases("move"),
                 .Short = "Move an item between vaults",
                 .Long = kHelp,
                 .Example = kExample};
    cmd.Flags.Add("current-vault", currentVault_, "Vault where the item is currently saved.", {.Names = names::kVault});
    cmd.Flags.Add("destination-vault", destinationVault_, "The vault you want to move the item to.",
                  {.Required = true, .Names = names::kVault});
    AddRevealFlag(cmd.Flags, reveal_);
    Bind(Arg(itemQuery_, kPipeableItemArg));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.itemQuery_); }

  Status Validate() override { return RequireItemOrPipe(deps_.IO(), itemQuery_); }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    QX_TRY(RequireItemToChange(deps_.IO(), itemQuery_));
    const auto item = QX_TRY(search::ItemFromQuery(*api, itemQuery_, currentVault_.Value()));
    const std::string& destination = destinationVault_.Value();
    if (destination == currentVault_.Value() || destination == item.VaultUUID || destination == item.VaultName)
      return {};

    const local::DecryptedVault vault = QX_TRY(search::VaultFromQuery(*api, destination));
    // Its own vault under another spelling: a move would only cost the item its ID.
    if (vault.UUID == item.VaultUUID) return {};
    const DecryptedVaultItem copy = QX_TRY(createCopy(*api, item, vault));
    QX_TRY(deleteOriginal(*api, item, copy));

    // The move is done, whether or not the copy can be read back.
    output::Item record = RecordOf(api->Items().GetByUUID(vault.UUID, copy.UUID).value_or(copy), vault);
    return PrintItem(deps_, std::move(record), reveal_);
  }

 private:
  Result<DecryptedVaultItem> createCopy(velmo::API& api, const DecryptedVaultItem& item,
                                        const local::DecryptedVault& vault) const {
    DecryptedVaultItem copy = QX_TRY(copyItem(item, vault.UUID));
    Result<model::UpdateVaultItemsResponse> saved = SaveWithRetry(api, vault, copy, Save::kCreate);
    // A copy that may have been made is no reason to delete the original: it may be all that is left of the item.
    if (!saved && !wasRefused(saved.error())) {
      return WithContext(saved.error(),
                         "the item was not deleted from current vault {}, and its copy in destination "
                         "vault {} may have been made",
                         item.VaultName, destinationVault_.Value());
    }
    auto reply = QX_TRY(std::move(saved));
    // The gate took a reply that names the copy alone, in whichever letter case.
    if (!reply.FailedItems.empty()) {
      return Fail("item could not be created in destination vault {}, error code: {}", destinationVault_.Value(),
                  reply.FailedItems.begin()->second);
    }
    QX_TRY(CheckCreated(reply));
    return copy;
  }

  // When that is refused, takes the copy back. In doubt the copy stays, as it may be all that is left of the item.
  Status deleteOriginal(velmo::API& api, const DecryptedVaultItem& item, const DecryptedVaultItem& copy) const {
    const Status deleted = api.Items().Delete(item, api::Deletion::kDelete);
    if (deleted) return {};
    if (!wasRefused(deleted.error())) {
      return Fail("new item created in destination vault {}; the item in current vault {} may have been deleted: {}",
                  destinationVault_.Value(), item.VaultName, deleted.error().Message());
    }
    if (const Status undone = api.Items().Delete(copy, api::Deletion::kDelete); !undone) {
      return Fail("new item created in destination vault {}, but could not delete the item from current vault {}: {}",
                  destinationVault_.Value(), item.VaultName, undone.error().Message());
    }
    return Fail("could not remove item from current vault {}: {}", item.VaultName, deleted.error().Message());
  }

  std::string itemQuery_;
  flag::NonEmptyString currentVault_;
  flag::NonEmptyString destinationVault_;
  bool reveal_ = false;
};

}  // namespace

void RegisterItemMove(cli::Command& parent, Dependencies& deps) { Add<itemMoveCommand>(parent, deps); }

}  // namespace qx::command
