/*
 * Shares an item by a link that carries the secret needed to read it. The service's rules for the
 * item are fetched first, and the expiry and recipients are checked against them before any secret
 * is generated. A copy of the item is then encrypted under a key made for this link alone and
 * sent, and the link is put together from the address in the reply and the secret.
 */
#include "records/model/item_share.h"

#include "base/list/list.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/errors/errors.h"
#include "records/constraints/validator.h"
#include "records/itemvalidator/validator.h"
#include "records/model/category.h"
#include "security/keygen/keygen.h"
#include "velmo/api/client.h"
#include "velmo/api/items.h"
#include "velmo/api/network_error.h"
#include "velmo/endpoint/items.h"

namespace qx::api {
namespace {

using Preflight = model::ItemSharePreflightResponse;
using std::chrono::seconds;

// The type sent with a share follows from whether addresses were given. This one is also looked up
// in the rules' AllowedTypes, so both uses need the same spelling.
constexpr std::string_view kAnyoneWithTheLink = "P";
constexpr std::string_view kListedAddresses = "A";
constexpr seconds kDefaultExpiry = 7 * 24h;
constexpr seconds kMinExpiry = 1min;

// The two refusals a user can understand get their own wording. They are tested before
// AsNetworkError, which takes the result over by move.
Result<Preflight> preflight(const Client& client, const ItemAPI::Item& item) {
  auto rules = client.Send<Preflight>(endpoint::ShareItemPreflight(item.VaultUUID, item.UUID));
  if (errors::Is(rules, errors::kUnsupported)) {
    return Fail("{} items can't be shared", model::TemplateUUIDToString(item.TemplateUUID));
  }
  if (errors::Is(rules, errors::kAccountPolicy)) return Fail("Your administrator has turned off sharing items.");
  return AsNetworkError(std::move(rules));
}

// A share for one view takes the longest expiry allowed and may not name its own; otherwise 0
// stands for the default of 7 days, or 604800 seconds. Both limits are themselves allowed: 60
// seconds passes and 59 does not.
Result<uint32_t> expirySeconds(const Preflight& rules, const ShareOptions& options) {
  if (options.ViewOnce && options.Expiry > 0s)
    return Fail("The expiration cannot be set when the share is only one view");
  const seconds longest(rules.MaxExpiry);
  // The cast drops fractions of a second, so half a second becomes 0 and is then refused as too
  // short; only an exact 0 selects the default.
  seconds expiry = options.Expiry == 0s ? kDefaultExpiry : duration_cast<seconds>(options.Expiry);
  if (options.ViewOnce) expiry = longest;

  if (expiry < kMinExpiry) {
    return Fail("The expiration time for this link must be longer than {}.", time::FormatDuration(kMinExpiry));
  }
  if (expiry > longest) {
    return Fail("The expiration time for this link must be less than {}.", time::FormatDuration(longest));
  }
  // The lower limit has already ruled out negative values, which would turn into huge ones here.
  return static_cast<uint32_t>(expiry.count());
}

// With no addresses, the rules must permit a link that works for anyone. With addresses, the first
// that is malformed or outside the permitted domains fails the whole share.
Status checkRecipients(const Preflight& rules, const std::vector<std::string>& emails) {
  if (emails.empty() && !list::Contains(rules.AllowedTypes, kAnyoneWithTheLink)) {
    return Fail(
        "Your administrator requires that you specify recipients to share with. Use the --emails option with this "
        "command and try again");
  }
  for (const std::string& email : emails) {
    // Made anew for each address, so that the message holds only that address's errors.
    constraints::Validator validator;
    if (!validator.ValidateEmail(email)) return Error(validator.String());
    // Lowered before the lookup, so Example.COM is found as example.com. An empty list of domains
    // puts no limit on them.
    const std::string domain = text::ToLower(text::Cut(email, "@").After);
    if (!rules.AllowedEmailDomains.empty() && !list::Contains(rules.AllowedEmailDomains, domain)) {
      return Fail("Your administrator doesn't allow sharing to email addresses at this domain: {}",
                  constraints::QuoteASCII(email));
    }
  }
  return {};
}

// The copy is encrypted as an item of a vault that exists only here, and whose key comes from the link's secret.
Result<model::VaultItem> encryptSharedCopy(const ItemAPI::Item& item, const keygen::ShareSecrets& secrets) {
  // The details are what gets copied, so an item from a plain listing has to be fetched in full
  // before it can be shared.
  if (!item.Details) return Fail("item {} was fetched without its details", item.UUID);
  auto vault = local::NewEmptyVault(secrets.UUID, crypto::ImportRawSymmetricKey(secrets.Key, secrets.UUID));
  auto copy = QX_TRY(local::NewDecryptedShareItem(vault.UUID, item.TemplateUUID, *item.Details, item.Overview));
  // Checked while still readable, as nothing can be validated once the copy is encrypted.
  QX_TRY(itemvalidator::ValidateVaultItem(copy));
  return vault.EncryptVaultItem(copy);
}

}  // namespace

Result<std::string> ItemAPI::Share(const Item& item, const ShareOptions& options) const {
  const Preflight rules = QX_TRY(preflight(client_, item));
  const uint32_t expiry = QX_TRY(expirySeconds(rules, options));
  QX_TRY(checkRecipients(rules, options.Emails));

  const auto secrets = QX_TRY(keygen::GenerateShareSecrets());
  const auto copy = QX_TRY(encryptSharedCopy(item, secrets));
  // The service is sent the token and the encrypted copy, but neither the key nor the secret.
  auto reply = client_.Send<model::ItemShareResponse>(endpoint::ShareItem({
      .UUID = secrets.UUID,
      .Token = secrets.Token,
      .VaultUUID = item.VaultUUID,
      .ItemUUID = item.UUID,
      .ItemVersion = item.ItemVersion,
      .EncOverview = {json::Encode(copy.EncOverview)},
      .EncDetails = {json::Encode(copy.EncDetails)},
      .Type = std::string(options.Emails.empty() ? kAnyoneWithTheLink : kListedAddresses),
      .Accessors = options.Emails,
      .Expiry = expiry,
      .MaxViews = options.ViewOnce ? 1u : 0u,
  }));
  // The service can still refuse the item here although the preflight let it through, and this too
  // must be tested before the reply is moved.
  if (errors::Is(reply, errors::kUnsupported)) return Fail("Document items can't be shared.");
  const std::string address = QX_TRY(AsNetworkError(std::move(reply))).URL;
  if (address.empty()) return Fail("the service gave no address for the shared item");
  // The secret goes after the #, in the part of an address that browsers do not send to the
  // server. Whoever has the full link can open the copy, so it should not be logged.
  return address + "#" + secrets.Secret;
}

}  // namespace qx::api
