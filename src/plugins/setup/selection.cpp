#include "plugins/setup/selection.h"

#include <algorithm>

#include "base/list/list.h"
#include "base/task/pool.h"
#include "base/text/unicode.h"
#include "plugins/profiles/used_items.h"
#include "plugins/runner/fields.h"
#include "plugins/setup/import.h"
#include "plugins/setup/item_search.h"
#include "plugins/setup/rename.h"
#include "records/model/codes.h"
#include "records/model/session.h"
#include "secrets/search/item.h"
#include "terminal/output/color.h"
#include "terminal/qxio/prompts.h"
#include "velmo/request/auth_source.h"
#include "velmo/velmo.h"

namespace qx::setup {
namespace {

using Item = local::DecryptedVaultItem;
using registry::CredentialTypeListing;
using Listings = std::vector<CredentialTypeListing>;

std::vector<std::string> formatItemsForPrompting(const std::vector<Item>& items,
                                                 std::initializer_list<std::string_view> furtherOptions) {
  std::vector<std::string> options;
  for (const Item& item : items) {
    const std::string& info = item.Overview.Ainfo;
    options.push_back(fmt::format("{} ({}){}{}", item.Overview.Title, item.VaultName, info.empty() ? "" : " - ", info));
  }
  options.insert(options.end(), furtherOptions.begin(), furtherOptions.end());
  return options;
}

std::string itemSelectionTitle(const CredentialTypeListing& credential) {
  return fmt::format("Locate your {}:", credential.String());
}

std::string itemSelectionHelp(std::string_view executableName, const schema::CredentialType& type) {
  std::string help = fmt::format(
      "To authenticate {0} with Torvane, configure which item on Torvane to use as the {1}.\n\n"
      "→ If you already have your {1} saved in Torvane, choose Search in Torvane.\n\n"
      "→ If you don't have your {1} saved in Torvane yet, choose Import into Torvane.",
      executableName, type.Name);
  if (!type.ManagementURL.empty()) {
    help += "\n  You can create one here if you don't have one available:\n  " + type.ManagementURL.String();
  }
  if (!type.DocsURL.empty()) {
    help +=
        fmt::format("\n\n→ For more info about the {}, see the documentation:\n  {}", type.Name, type.DocsURL.String());
  }
  return help;
}

class Selector {
 public:
  Selector(const registry::ExecutableListing& target, const registry::Registry& plugins, const qxio::IO& io,
           std::shared_ptr<velmo::API> api, std::string_view configDir, std::string accountID, Writes writes)
      : hold_(writes == Writes::kHeld),
        pluginName_(target.Plugin.Name),
        executable_(target.Executable),
        plugins_(plugins),
        io_(io),
        api_(std::move(api)),
        configDir_(configDir),
        selection_{.Profile = {std::move(accountID), executable_.Runs}} {}

  Status PromptForCredentialSelection(const schema::CredentialUsage& usage) {
    Listings options = QX_TRY(getCredentialTypeOptions(usage));
    const qxio::Interactive terminal = QX_TRY(io_.HasInteractive());
    const bool multiple = usage.SelectFrom && usage.SelectFrom->AllowMultiple;
    for (bool first = true; !options.empty() && (first || multiple); first = false) {
      const auto chosen = QX_TRY(promptForCredentialType(terminal, options, usage.Optional, multiple, first));
      if (!chosen) break;
      QX_TRY(addEntry(terminal, usage, options[*chosen]));
      options.erase(options.begin() + *chosen);
    }
    return {};
  }

  Selection Take() {
    const auto latest = [&](const Item& item) -> const Item& {
      const auto* found = list::FindIf(selection_.Items, [&](const Item& other) { return isSameItem(other, item); });
      return found != nullptr ? *found : item;
    };
    for (ImportedCredential& imported : imports_) {
      imported.Item = latest(imported.Item);
      selection_.Held.push_back([&io = io_, imported]() mutable { return SaveCredential(io, imported); });
    }
    for (const Item& edited : edited_) {
      const auto isImported = [&](const ImportedCredential& imported) { return isSameItem(imported.Item, edited); };
      if (std::ranges::any_of(imports_, isImported)) continue;
      selection_.Held.push_back([&io = io_, api = api_, item = latest(edited), name = executable_.Name]() mutable {
        return SaveCompliantItem(item, io, *api, name);
      });
    }
    for (const profiles::ItemDetails& used : used_) {
      selection_.Held.push_back([used, command = executable_.Command(), configDir = std::string(configDir_)] {
        return profiles::AddNewUsedItem(used, command, configDir);
      });
    }
    return std::move(selection_);
  }

 private:
  Result<Listings> getCredentialTypeOptions(const schema::CredentialUsage& usage) const {
    if (!usage.SelectFrom) return Listings{QX_TRY(plugins_.GetCredentialTypeAndParentPlugin(pluginName_, usage))};
    if (usage.SelectFrom->IncludeAllCredentials) return plugins_.ListAllCredentialTypes();
    return Fail(
        "this version of Torvane CLI requires 'IncludeAllCredentials' to be set to 'true' if a credential "
        "selection is used");
  }

  // Nothing when the user stops.
  Result<std::optional<size_t>> promptForCredentialType(const qxio::Interactive& terminal, const Listings& listings,
                                                        bool optional, bool multiple, bool first) const {
    if (listings.size() == 1 && !optional) return 0;
    const bool mayStop = optional || !first;
    std::vector<std::string> options;
    if (mayStop) options.push_back("Stop choosing credentials");
    for (const CredentialTypeListing& listing : listings) options.push_back(listing.String());

    const std::string question =
        fmt::format("Choose {} credential type to use with \"{}\"{}:", first ? "a" : "another", executable_.Command(),
                    multiple && first ? ". You can choose multiple" : "");
    const size_t choice = QX_TRY(qxio::Choose(terminal, options, question));
    if (!mayStop) return choice;
    return choice == 0 ? std::nullopt : std::optional(choice - 1);
  }

  static bool isSameItem(const Item& one, const Item& other) {
    return one.UUID == other.UUID && one.VaultUUID == other.VaultUUID;
  }

  Status addEntry(const qxio::Interactive& terminal, const schema::CredentialUsage& usage,
                  const CredentialTypeListing& credential) {
    Item item = QX_TRY(promptForItemSelection(terminal, usage, credential));
    // One item may serve several entries, and may have been edited for an earlier one.
    const auto isSame = [&](const Item& other) { return isSameItem(other, item); };
    std::vector<Item>& items = selection_.Items;
    if (const auto* earlier = list::FindIf(items, isSame); earlier != nullptr) item = *earlier;
    if (!hold_) {
      QX_TRY(EnforceItemCompliance(item, io_, *api_, executable_.Name, credential.CredentialType));
    } else if (QX_TRY(MakeItemCompliant(item, io_, credential.CredentialType))) {
      std::erase_if(edited_, isSame);
      edited_.push_back(item);
    }
    std::ranges::replace_if(items, isSame, item);

    const profiles::ItemDetails used{selection_.Profile.AccountID, item.VaultUUID, item.UUID};
    if (hold_) {
      used_.push_back(used);
    } else {
      QX_TRY(profiles::AddNewUsedItem(used, executable_.Command(), configDir_));
    }
    selection_.Profile.CredentialsDetails.push_back(
        {credential.Plugin.Name, credential.CredentialType.ID(), usage.ID(), item.VaultUUID, item.UUID});
    items.push_back(std::move(item));
    return {};
  }

  Result<Item> promptForItemSelection(const qxio::Interactive& terminal, const schema::CredentialUsage& usage,
                                      const CredentialTypeListing& credential) {
    const schema::CredentialType& type = credential.CredentialType;
    const ItemSearch search(api_, io_, type, CandidateNames(credential, executable_, usage));
    const std::vector<Item> used = QX_TRY(previouslyUsedItems(type));

    const std::string title = itemSelectionTitle(credential);
    const auto options = formatItemsForPrompting(used, {"Import into Torvane...", "Search in Torvane..."});
    const size_t choice = QX_TRY(qxio::Choose(terminal, options, title, itemSelectionHelp(executable_.Name, type)));
    if (choice < used.size()) return used[choice];
    if (choice > used.size()) return promptForFoundItem(terminal, title, search.Wait());

    search.Stop();
    const SessionInitializer initSession = [&] { return api_; };
    if (!hold_) return fetch(QX_TRY(ImportCredential(initSession, io_, credential)));
    imports_.push_back(QX_TRY(AskForCredential(initSession, io_, credential)));
    return imports_.back().Item;
  }

  Result<Item> promptForFoundItem(const qxio::Interactive& terminal, std::string_view title,
                                  const ItemSearch::Findings& found) const {
    const auto options = formatItemsForPrompting(found.Fitting, {"Expand search..."});
    const size_t choice = QX_TRY(qxio::Choose(terminal, options, title));
    if (choice < found.Fitting.size()) return found.Fitting[choice];
    return fetch(found.All[QX_TRY(qxio::Choose(terminal, formatItemsForPrompting(found.All, {}), title))]);
  }

  // Those that can still serve, the latest first.
  Result<std::vector<Item>> previouslyUsedItems(const schema::CredentialType& type) const {
    const auto history =
        QX_TRY(profiles::UsedItemsForAccount(executable_.Command(), selection_.Profile.AccountID, configDir_));
    const auto tryFetch = [&](const profiles::ItemDetails& used) -> Result<std::optional<Item>> {
      Result<Item> item = search::ItemFromQuery(*api_, used.ItemID, used.VaultID);
      if (!item || item->Trashed == model::item_state::kArchived) return std::nullopt;
      return *std::move(item);
    };
    std::vector<Item> items;
    for (std::optional<Item>& item : QX_TRY(task::Map(history, task::kRequestWorkers, tryFetch))) {
      if (item && runner::ItemHasAllRequiredFields(*item, type)) items.push_back(std::move(*item));
    }
    return items;
  }

  Result<Item> fetch(const Item& item) const { return search::ItemFromQuery(*api_, item.UUID, item.VaultUUID); }

  const bool hold_;
  const std::string& pluginName_;
  const schema::Executable& executable_;
  const registry::Registry& plugins_;
  const qxio::IO& io_;
  const std::shared_ptr<velmo::API> api_;
  const std::string_view configDir_;
  Selection selection_;
  // What a held selection is to write, once it is kept.
  std::vector<ImportedCredential> imports_;
  std::vector<Item> edited_;
  std::vector<profiles::ItemDetails> used_;
};

}  // namespace

Result<Selection> ConfigureCredentials(const registry::ExecutableListing& target, const registry::Registry& plugins,
                                       const qxio::IO& io, const std::shared_ptr<velmo::API>& api,
                                       std::string_view configDir, Writes writes) {
  Selector selector(target, plugins, io, api, configDir, QX_TRY(GetAccountID(*api)), writes);
  for (const schema::CredentialUsage& usage : target.Executable.Uses) {
    if (!usage.Description.empty()) {
      QX_TRY(io.Stdout().UnsafeRaw().Write(output::kBoldGreen(text::StripUnprintable(usage.Description) + "\n\n")));
    }
    QX_TRY(selector.PromptForCredentialSelection(usage));
  }
  return selector.Take();
}

Status SaveHeld(Selection& selection) {
  for (const std::function<Status()>& write : selection.Held) QX_TRY(write());
  selection.Held.clear();
  return {};
}

Result<const schema::CredentialUsage*> SelectUsage(std::string_view usageID, const schema::Executable& executable) {
  const auto* usage = list::Find(executable.Uses, usageID, &schema::CredentialUsage::ID);
  if (usage != nullptr) return usage;
  return Fail("no credential usage of executable {} was found to match the usage id {} extracted from the json file",
              executable.Name, usageID);
}

Result<std::string> GetAccountID(const velmo::API& api) { return QX_TRY(api.AuthController()->Session())->AccountUUID; }

}  // namespace qx::setup
