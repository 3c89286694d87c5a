/*
 * Resolves an ID or name to a vault, either opened or still encrypted. Every lookup passes through
 * findVault, which takes the candidates from vaultsFromQuery and settles what none, several or an
 * Environment mean; requireVault turns none into an error. A name search has to decrypt in order
 * to compare, so its candidates carry the opened vault along, and openVault decrypts only those
 * that came by ID. VaultFromQuery alone puts vaults in the query cache; the account's type is
 * cached too.
 */
#include "secrets/search/vault.h"

#include <algorithm>

#include "base/text/quote.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/errors/errors.h"
#include "core/uuid/uuid.h"
#include "secrets/search/errors.h"
#include "secrets/search/query_cache.h"
#include "velmo/api/account.h"
#include "velmo/api/vaults.h"

namespace qx::search {
namespace {

using local::DecryptedVault;

// A search by name has opened the vault already, which is worth keeping: it takes an RSA decryption.
struct Candidate {
  // Still encrypted, whether it came from the listing or from a fetch by UUID.
  model::Vault Record;
  std::optional<DecryptedVault> Opened;
};

// Cached under the session's account and user, so name searches and NamePersonalVaults share the
// answer.
Result<std::string> accountType(velmo::API& api) {
  return internal::Cached<std::string>(api, cache::AccountTierKey, [&]() -> Result<std::string> {
    return QX_TRY(api.Account().GetInfo({model::account_attr::kTier})).Type;
  });
}

// The account's type costs a request, so it is asked for only when the answer depends on it.
Result<bool> isPersonalVaultQuery(velmo::API& api, std::string_view query) {
  using namespace model::account_type;
  // The test for an empty name keeps an empty query from matching a type that has no name for its
  // personal vault.
  const auto namesItIn = [&](std::string_view type) {
    const std::string_view name = model::PersonalVaultName(type);
    return !name.empty() && text::EqualFold(query, name);
  };
  if (!namesItIn(kBusiness) && !namesItIn(kFamily) && !namesItIn(kIndividual)) return false;
  // Matching some type's name is not enough: if the query is the family name and this account is a
  // business one with another name, the result is false and the query counts as an ordinary name.
  return namesItIn(QX_TRY(accountType(api)));
}

// Tells whether the listed record can serve without a fetch of its own. No attributes at all gives
// true; any attribute besides kCombinedAccess gives false, even next to one that the listing
// holds.
bool holdsAttributes(const model::Vault& listed, const VaultAttributes& attributes) {
  return std::ranges::all_of(attributes, [&](model::VaultAttribute attribute) {
    return attribute == model::vault_attr::kCombinedAccess && listed.CombinedAccess;
  });
}

Result<std::vector<Candidate>> vaultsWithName(velmo::API& api, std::string_view name, const VaultAttributes& attributes,
                                              const VaultPermissions& permissions) {
  const bool personal = QX_TRY(isPersonalVaultQuery(api, name));
  std::vector<model::Vault> listed = QX_TRY(api.Vaults().GetAllEncrypted({}, permissions));
  // The loop below pairs the two vectors by index, so the opened vaults have to come in the order
  // and number of the listed ones.
  std::vector<DecryptedVault> opened = QX_TRY(api.Vaults().Decrypt(listed));

  // A personal vault answers to its stored name as well as to the account type's name for it, so
  // one query can match it and another vault of that name, which findVault then reports as
  // several.
  const auto named = [&](const DecryptedVault& vault) {
    return text::EqualFold(vault.Attrs.Name, name) || (personal && vault.Type == model::vault_type::kPersonal);
  };
  std::vector<Candidate> candidates;
  for (size_t index = 0; index < listed.size(); ++index) {
    DecryptedVault& vault = opened[index];
    if (!named(vault)) continue;
    if (holdsAttributes(listed[index], attributes)) {
      // Both elements may be moved from, as the loop does not come back to this index.
      candidates.push_back({std::move(listed[index]), std::move(vault)});
      continue;
    }
    // The permissions are not passed again here; they were applied to the listing that gave this
    // UUID.
    std::optional<model::Vault> record = QX_TRY(api.Vaults().GetByUUIDEncrypted(vault.UUID, attributes));
    if (!record) {
      // One vanished match fails the whole search, even if others were found, rather than letting
      // the rest pass for the full set of matches.
      return Fail("vault {} was found but could no longer be retrieved; it may have just been deleted", Quote(name));
    }
    // The listing may be older than the record: the vault is the one named only if its own record still carries the
    // name, as another may have been renamed into it since.
    DecryptedVault fetched = QX_TRY(api.Vaults().Decrypt(*record));
    // The same test as for the listing, so a personal vault found by its type's name passes
    // whatever its stored name is.
    if (!named(fetched)) {
      return Fail("the vault {} found by the name {} now carries the name {}; specify the vault by its ID",
                  Quote(vault.UUID), Quote(name), Quote(fetched.Attrs.Name));
    }
    candidates.push_back({*std::move(record), std::move(fetched)});
  }
  return candidates;
}

Result<std::vector<Candidate>> vaultsFromQuery(velmo::API& api, std::string_view query,
                                               const VaultAttributes& attributes, const VaultPermissions& permissions) {
  // The form of the query decides alone: a vault whose name looks like an ID cannot be found by
  // that name, and an ID with no record does not fall back to a name search.
  if (!uuid::IsShort(query)) return vaultsWithName(api, query, attributes, permissions);
  std::optional<model::Vault> record = QX_TRY(api.Vaults().GetByUUIDEncrypted(query, attributes, permissions));
  std::vector<Candidate> candidates;
  // Opened stays empty, so a caller that wants only the encrypted record costs no decryption.
  if (record) candidates.push_back({*std::move(record)});
  return candidates;
}

Error multipleVaultsMatch(const std::vector<Candidate>& candidates, std::string_view query) {
  std::string lines;
  for (const Candidate& candidate : candidates) {
    // Each line repeats the query rather than the stored name, which may differ in letter case or
    // be a personal vault's; the UUID tells the lines apart.
    lines += fmt::format("\t* for the vault {}: {}\n", QuoteStart(query), candidate.Record.UUID);
  }
  return Fail("More than one vault matches {}. Try again and specify the vault by its ID: \n{}", QuoteStart(query),
              lines);
}

Result<std::optional<Candidate>> findVault(velmo::API& api, std::string_view query, const VaultAttributes& attributes,
                                           const VaultPermissions& permissions) {
  std::vector<Candidate> candidates = QX_TRY(vaultsFromQuery(api, query, attributes, permissions));
  if (candidates.empty()) return std::nullopt;
  // The count is checked before the type, so an Environment that shares its name with a vault
  // gives the error for several matches and is listed there.
  if (candidates.size() > 1) return multipleVaultsMatch(candidates, query);
  if (candidates[0].Record.Type == model::vault_type::kEnvironment) {
    return errors::WrapValidationError(Error(ErrEnvironmentVault), "");
  }
  return std::move(candidates[0]);
}

Result<Candidate> requireVault(velmo::API& api, std::string_view query, const VaultAttributes& attributes,
                               const VaultPermissions& permissions) {
  std::optional<Candidate> found = QX_TRY(findVault(api, query, attributes, permissions));
  if (!found)
    return Fail("{} isn't a vault in this account. Specify the vault with its ID or name.", QuoteStart(query));
  return *std::move(found);
}

// Takes the candidate by value so that a vault already opened can be moved out.
Result<DecryptedVault> openVault(velmo::API& api, Candidate candidate) {
  if (candidate.Opened) return *std::move(candidate.Opened);
  return api.Vaults().Decrypt(candidate.Record);
}

Result<DecryptedVault> loadVault(velmo::API& api, std::string_view query, const VaultAttributes& attributes,
                                 const VaultPermissions& permissions) {
  DecryptedVault vault = QX_TRY(openVault(api, QX_TRY(requireVault(api, query, attributes, permissions))));
  // Naming comes last, on the opened vault, because the searches above compare stored names.
  QX_TRY(NamePersonalVaults(api, {&vault, 1}));
  return vault;
}

}  // namespace

Status NamePersonalVaults(velmo::API& api, std::span<DecryptedVault> vaults) {
  const auto isPersonal = [](const DecryptedVault& vault) { return vault.Type == model::vault_type::kPersonal; };
  if (std::ranges::none_of(vaults, isPersonal)) return {};
  // Asked for before the loop, so a failure leaves every vault as it was.
  const std::string type = QX_TRY(accountType(api));
  for (DecryptedVault& vault : vaults) vault.UpdateVaultDisplayName(type);
  return {};
}

Result<DecryptedVault> VaultFromQuery(velmo::API& api, std::string_view query, const VaultAttributes& attributes,
                                      const VaultPermissions& permissions) {
  const std::optional<internal::Identity> identity = internal::SessionIdentity(api);
  if (!identity) return loadVault(api, query, attributes, permissions);

  // An earlier record is of use only if it has the same attributes and has passed the same test of permissions.
  const auto keyOf = [&](std::string_view vault) {
    // The lists are joined in the order given: attributes a,b and b,a make two keys, and so two
    // separate entries for one vault.
    return fmt::format("{}|{}|{}", cache::VaultKey(vault, identity->AccountUUID, identity->UserUUID),
                       text::Join(attributes, ","), text::Join(permissions, ","));
  };
  return internal::QueryCache().Get<DecryptedVault>(keyOf(query), [&](std::string& storeKey) {
    Result<DecryptedVault> vault = loadVault(api, query, attributes, permissions);
    // The search goes by the text typed, but a vault found is stored under its UUID, the key that
    // a later query by that ID forms. A failed load leaves the key alone.
    if (vault) storeKey = keyOf(vault->UUID);
    return vault;
  });
}

Result<model::Vault> VaultFromQueryEncrypted(velmo::API& api, std::string_view query, const VaultAttributes& attributes,
                                             const VaultPermissions& permissions) {
  // By name the vault was opened for the comparison, and that copy is dropped here.
  return QX_TRY(requireVault(api, query, attributes, permissions)).Record;
}

Result<std::optional<DecryptedVault>> OptionalVaultFromQuery(velmo::API& api, std::string_view query,
                                                             const VaultAttributes& attributes) {
  // With no permissions passed, an Environment or several matches still fail; only an empty result
  // becomes nullopt.
  std::optional<Candidate> found = QX_TRY(findVault(api, query, attributes, {}));
  if (!found) return std::nullopt;
  return QX_TRY(openVault(api, *std::move(found)));
}

Result<std::optional<model::Vault>> OptionalVaultFromQueryEncrypted(velmo::API& api, std::string_view query,
                                                                    const VaultAttributes& attributes,
                                                                    const VaultPermissions& permissions) {
  std::optional<Candidate> found = QX_TRY(findVault(api, query, attributes, permissions));
  if (!found) return std::nullopt;
  // A member is not moved implicitly on return, so without std::move the record would be copied.
  return std::move(found->Record);
}

Result<std::vector<DecryptedVault>> VaultsFromIDs(velmo::API& api, const std::vector<std::string>& queries,
                                                  const VaultAttributes& attributes) {
  std::vector<DecryptedVault> vaults;
  for (const std::string& query : queries) {
    // Each query is a search of its own, so a repeated query gives a repeated vault, and several
    // names mean several listings. The first miss or error discards the vaults gathered so far.
    std::optional<DecryptedVault> vault = QX_TRY(OptionalVaultFromQuery(api, query, attributes));
    if (!vault) return Fail("unable to find vault with ID '{}'", query);
    vaults.push_back(*std::move(vault));
  }
  return vaults;
}

}  // namespace qx::search
