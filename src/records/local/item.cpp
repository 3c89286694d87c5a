/*
 * Creates items, sets their title, URL and tags, and decides whether an item answers to a typed
 * query. Both ways of creating an item end in newItem, which gives it a new ID and its times.
 * Matching has a single set of rules in matches, used by the full item and by the smaller Listed
 * that Keys derives from it, so both give the same answer.
 */
#include "records/local/item.h"

#include <algorithm>

#include "base/list/list.h"
#include "base/text/unicode.h"
#include "base/url/public_suffix.h"
#include "core/uuid/uuid.h"
#include "records/decryptedvaultitem/password_strength.h"

namespace qx::local {
namespace {

using decryptedvaultitem::ItemDetails;
using decryptedvaultitem::VaultItemOverview;
using decryptedvaultitem::VaultItemURL;

Result<DecryptedVaultItem> newItem(std::string_view vaultID, std::string_view categoryCode, ItemDetails details,
                                   VaultItemOverview overview) {
  const uuid::UUID id = QX_TRY(uuid::New());
  const time::Time now = time::Time::Now();
  return DecryptedVaultItem{
      .UUID = id.Short(),
      .TemplateUUID = std::string(categoryCode),
      .CreatedAt = now,
      .UpdatedAt = now,
      .VaultUUID = std::string(vaultID),
      .Details = std::move(details),
      .Overview = std::move(overview),
  };
}

// The address is taken as it is stored, not parsed as a URL.
bool hasDomain(std::string_view address, std::string_view domain) {
  // The empty case is ruled out first because every address ends with an empty text. For the
  // address login.example.com the query example.com matches, while login.example.com does not,
  // since it is longer than the registrable domain. Case counts here.
  return !domain.empty() && address.ends_with(domain) && url::RegistrableDomain(address) == domain;
}

std::string_view addressOf(std::string_view address) { return address; }
std::string_view addressOf(const VaultItemURL& entry) { return entry.U; }

// The addresses are those of a listed item or an item's URL entries.
bool matches(std::string_view uuid, std::string_view title, std::string_view ainfo, const auto& addresses,
             std::string_view query) {
  if (text::EqualFold(uuid, query) || text::EqualFold(title, query)) return true;
  const std::string owner = query.find('@') != query.npos ? std::string(ainfo) + "@" : "";
  if (!owner.empty() && text::EqualFold(owner + std::string(title), query)) return true;
  const std::string_view ownedDomain = !owner.empty() && query.starts_with(owner) ? query.substr(owner.size()) : "";
  return std::any_of(addresses.begin(), addresses.end(), [&](const auto& entry) {
    const std::string_view address = addressOf(entry);
    return hasDomain(address, query) || hasDomain(address, ownedDomain);
  });
}

}  // namespace

void DecryptedVaultItem::SetTitle(std::string title) {
  if (!title.empty()) Overview.Title = std::move(title);
}

Status DecryptedVaultItem::SetURL(std::string address) {
  if (address.empty()) return {};
  // An empty address has already returned, so it succeeds for every category.
  if (!category::IsLoginOrPassword(TemplateUUID) && TemplateUUID != category::kAPICredential) {
    return Fail("You can only set URL fields for Login, Password, and API Credential items.");
  }
  Overview.SetURL(std::move(address));
  return {};
}

void DecryptedVaultItem::AppendTags(std::span<const std::string> tags) {
  std::vector<std::string> distinct;
  for (const std::span<const std::string> list : {Overview.GetTags(), tags}) {
    for (const std::string& tag : list) {
      // Tags already on the item come first and keep their order: a, b with b, c appended gives a,
      // b, c. A repeat within either list is dropped too.
      if (!list::Contains(distinct, tag)) distinct.push_back(tag);
    }
  }
  SetTags(distinct);
}

bool DecryptedVaultItem::Match(std::string_view query) const {
  return matches(UUID, Overview.Title, Overview.Ainfo, Overview.URLs, query);
}

Listed DecryptedVaultItem::Keys() const {
  Listed keys{.UUID = UUID, .Title = Overview.Title, .Ainfo = Overview.Ainfo, .Trashed = Trashed};
  for (const VaultItemURL& entry : Overview.URLs) keys.URLs.push_back(entry.U);
  return keys;
}

bool Listed::Match(std::string_view query) const { return matches(UUID, Title, Ainfo, URLs, query); }

void DecryptedVaultItem::WriteJSON(json::Writer& writer) const { json::WriteFields(writer, *this); }

Result<DecryptedVaultItem> NewDecryptedVaultItem(std::string_view vaultID, std::string_view categoryCode,
                                                 ItemDetails details) {
  VaultItemOverview overview;
  if (category::IsLoginOrPassword(categoryCode)) {
    // The strength has to be worked out here, before the details are moved into the item.
    overview.PS = decryptedvaultitem::OverviewPasswordStrength(details.PrimaryUsername(), details.PrimaryPassword());
  }
  return newItem(vaultID, categoryCode, std::move(details), std::move(overview));
}

Result<DecryptedVaultItem> NewDecryptedShareItem(std::string_view vaultID, std::string_view categoryCode,
                                                 ItemDetails details, VaultItemOverview overview) {
  // Both parameters are the function's own values, so an original that the caller copied in keeps
  // its icons and full details.
  overview.RemoveIcons();
  details.TrimForSharing();
  return newItem(vaultID, categoryCode, std::move(details), std::move(overview));
}

}  // namespace qx::local
