#include "velmo/request/object.h"

#include <algorithm>
#include <type_traits>

#include "base/text/quote.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/errors/errors.h"
#include "platform/http/transport.h"
#include "records/local/item.h"
#include "records/model/group.h"
#include "records/model/item.h"
#include "records/model/opened.h"
#include "records/model/service_account.h"
#include "records/model/user.h"
#include "records/model/vault.h"
#include "records/seen/seen.h"
#include "velmo/request/consistency.h"

namespace qx::request {
namespace {

// The service's identifiers have no letter case of their own, and a user may type one in either.
Status checkIdentity(std::string_view kind, std::string_view sent, std::string_view asked) {
  if (text::EqualFold(sent, asked)) return {};
  return Fail("the service answered the request for {} {} with {} {}", kind, Quote(asked), kind, Quote(sent));
}

// Held is what the cache daemon holds of that version, which it keeps until it ends: where that is what refuses the
// reply, the message says how to go on should the service's data really have gone back.
Status checkVersion(std::string_view what, std::string_view kind, uint32_t sent, uint32_t known,
                    std::optional<uint32_t> held = std::nullopt) {
  if (sent >= known) return {};
  // What qx deleted reads as not found, which is what the service answers for it now.
  if (known == seen::kDeleted) {
    return WithContext(errors::GetError(errors::kNotFound), "the service answered with {}, which was deleted", what);
  }
  constexpr std::string_view kFormat =
      "the service answered with an older version of {}: its {} version is {}, where {} is known";
  std::string text = fmt::format(kFormat, what, kind, sent, known);
  if (held && *held >= known) {
    text +=
        " to the cache daemon, which keeps it until it ends. If the account's data really went back to an earlier "
        "state, run the command with '--cache=false', or end the cache daemon and run it again";
  }
  return OlderReplyError(std::move(text));
}

std::optional<uint32_t> heldContent(std::string_view vaultUUID) {
  const std::optional<seen::VaultVersions> held = seen::HeldByDaemon(vaultUUID);
  return held ? std::optional(held->Content) : std::nullopt;
}

std::optional<uint32_t> heldAttr(std::string_view vaultUUID) {
  const std::optional<seen::VaultVersions> held = seen::HeldByDaemon(vaultUUID);
  return held ? std::optional(held->Attr) : std::nullopt;
}

// "item "a"", or "items "a", "b"".
std::string describeItems(const std::vector<std::string>& uuids) {
  std::vector<std::string> quoted;
  quoted.reserve(uuids.size());
  for (const std::string& uuid : uuids) quoted.push_back(Quote(uuid));
  return fmt::format("{} {}", uuids.size() == 1 ? "item" : "items", text::Join(quoted, ", "));
}

// The highest content version that this process has seen of the vault. A batch and a listing go no lower; the writes
// of other processes that one item's read has to see too are left to the replica's retries (consistency.h), as a
// listing may lag behind them.
std::optional<uint32_t> seenContentVersion(std::string_view vaultUUID) {
  const std::optional<KnownVersions> known = KnownVersionsOfVault(vaultUUID);
  return known ? std::optional(known->Content) : std::nullopt;
}

// The record's text member of that JSON name, if it has one.
template <class Record>
std::optional<std::string_view> carriedMember(const Record& record, std::string_view name) {
  std::optional<std::string_view> carried;
  auto visit = [&](std::string_view member, const auto& value, auto&&...) {
    if constexpr (std::is_convertible_v<decltype(value), std::string_view>) {
      if (member == name) carried = value;
    }
  };
  Record::Describe(record, visit);
  return carried;
}

// Each member that a creation sent, as the record carries it. Members compare without letter case, as the service's
// identifiers and addresses have none.
template <class Record>
Status checkSent(std::string_view kind, const Record& record, const Asked& asked) {
  for (const SentMember& member : asked.Sent) {
    const std::optional<std::string_view> carried = carriedMember(record, member.Name);
    if (member.IfCarried && carried && carried->empty()) continue;
    if (carried && text::EqualFold(*carried, member.Value)) continue;
    return Fail("the service answered the creation of the {} whose {} is {} with a {} whose {} is {}", kind,
                member.Name, Quote(member.Value), kind, member.Name, Quote(carried.value_or("")));
  }
  return {};
}

// A record that a listing by a filter gave: for each name in the filter, it carries one of the values given under it.
template <class Record>
Status checkFiltered(std::string_view kind, const Record& record, const Asked& asked) {
  for (const SentMember& member : asked.Filter) {
    const std::optional<std::string_view> carried = carriedMember(record, member.Name);
    if (member.IfCarried && carried && carried->empty()) continue;
    const auto fits = [&](const SentMember& other) {
      return other.Name == member.Name && carried && text::EqualFold(*carried, other.Value);
    };
    if (std::ranges::any_of(asked.Filter, fits)) continue;
    std::vector<std::string> values;
    for (const SentMember& other : asked.Filter) {
      if (other.Name == member.Name) values.push_back(Quote(other.Value));
    }
    return Fail("the service answered the request for {}s whose {} is {} with a {} whose {} is {}", kind, member.Name,
                text::Join(values, " or "), kind, member.Name, Quote(carried.value_or("")));
  }
  return {};
}

// A creation's record: the one made, by its UUID where the request sent one, and by what else it sent.
template <class Record>
Status checkCreated(std::string_view kind, const Record& record, const Asked& asked) {
  Status checked = asked.UUID.empty() ? Status() : checkIdentity(kind, record.UUID, asked.UUID);
  if (checked) checked = checkSent(kind, record, asked);
  return checked ? checked : Status(http::InDoubt(checked.error()));
}

Status checkVaultVersions(const model::Vault& vault, std::string_view uuid) {
  if (const std::optional<KnownVersions> known = KnownVersionsOfVault(uuid)) {
    const std::string what = fmt::format("vault {}", Quote(uuid));
    QX_TRY(checkVersion(what, "content", vault.ContentVersion, known->Content, heldContent(uuid)));
    QX_TRY(checkVersion(what, "attribute", vault.AttrVersion, known->Attr, heldAttr(uuid)));
  }
  seen::NoteVault(uuid, vault.ContentVersion, vault.AttrVersion);
  return {};
}

// A person's or group's record: the one asked for, no older than any version of it seen, and, where a lookup found it
// by a name or an address, one that still answers to it. The name is checked last, so that an older record is called
// that.
template <class Record>
Status checkFound(seen::Kind kind, std::string_view what, const Record& record, uint32_t version, const Asked& asked) {
  QX_TRY(checkIdentity(what, record.UUID, asked.UUID));
  if (const std::optional<uint32_t> known = seen::Of(kind, asked.UUID)) {
    const std::optional<seen::Versions> held = seen::HeldByDaemon(kind, asked.UUID);
    QX_TRY(checkVersion(fmt::format("{} {}", what, Quote(asked.UUID)), "attribute", version, *known,
                        held ? std::optional((*held)[0]) : std::nullopt));
  }
  if (!asked.Query.empty() && !record.AnswersTo(asked.Query)) {
    return Fail("the service answered the request for {} {}, found as {}, with a {} that {} does not name", what,
                Quote(asked.UUID), Quote(asked.Query), what, Quote(asked.Query));
  }
  seen::Note(kind, asked.UUID, version);
  return {};
}

}  // namespace

Asked Asked::Nothing(std::string_view why) {
  Asked asked;
  asked.Unchecked = why;
  return asked;
}

Asked Asked::Change(seen::Kind kind, std::vector<std::string> uuids) {
  Asked asked = Nothing("a change answered with \"{}\", after which the object is read back");
  asked.Changes.push_back({.Type = kind, .UUIDs = std::move(uuids)});
  return asked;
}

Asked Asked::Deletion(seen::Kind kind, std::vector<std::string> uuids) {
  Asked asked = Nothing("a deletion answered with \"{}\", after which the object is known as deleted");
  asked.Changes.push_back({.Type = kind, .UUIDs = std::move(uuids), .Deleted = true});
  return asked;
}

Asked Asked::TokensChange(std::string_view serviceAccountUUID) {
  Asked asked = Nothing("a change of a token answered with \"{}\", after which its account's record is read back");
  asked.Changes.push_back({.Type = seen::Kind::kUser, .UUIDs = {std::string(serviceAccountUUID)}, .Tokens = true});
  return asked;
}

Asked Asked::Object(std::string_view uuid, std::string_view vaultUUID) {
  Asked asked;
  asked.UUID = uuid;
  asked.VaultUUID = vaultUUID;
  return asked;
}

Asked Asked::Found(std::string_view uuid, std::string_view vaultUUID, std::string_view query) {
  Asked asked = Object(uuid, vaultUUID);
  asked.Query = query;
  return asked;
}

Asked Asked::Items(std::string_view vaultUUID, std::vector<std::string> itemUUIDs) {
  Asked asked = Listing(vaultUUID);
  asked.ItemUUIDs = std::move(itemUUIDs);
  return asked;
}

Asked Asked::Listing(std::string_view vaultUUID) {
  Asked asked;
  asked.VaultUUID = vaultUUID;
  return asked;
}

Asked Asked::Write(std::string_view vaultUUID, uint32_t basedOn, std::vector<std::string> itemUUIDs) {
  Asked asked = Items(vaultUUID, std::move(itemUUIDs));
  asked.BasedOn = basedOn;
  return asked;
}

Asked Asked::Created(std::string_view uuid, std::vector<SentMember> sent) {
  Asked asked = Object(uuid);
  asked.Creation = true;
  asked.Sent = std::move(sent);
  return asked;
}

Asked Asked::Filtered(std::vector<SentMember> filter) {
  Asked asked;
  asked.Filter = std::move(filter);
  return asked;
}

Asked Asked::Vaults() { return {}; }

Asked Asked::FromCache() && {
  Cached = true;
  return std::move(*this);
}

// A copy from the cache keeps the vault content version of when it was fetched, which later changes of other items
// leave behind: the cache judges it by the item's own version, and its vault version was noted as it was read.
Status Admit(const model::VaultItemResponse& record, const Asked& asked) {
  QX_TRY(checkIdentity("item", record.Item.UUID, asked.UUID));
  if (asked.Cached) return {};
  if (const std::optional<KnownVersions> known = KnownVersionsOfVault(asked.VaultUUID)) {
    QX_TRY(checkVersion(fmt::format("item {}", Quote(asked.UUID)), "vault content", record.ContentVersion,
                        known->ItemContent, heldContent(asked.VaultUUID)));
  }
  seen::NoteContent(asked.VaultUUID, record.ContentVersion);
  return {};
}

// Every item asked for, byte for byte, in a non-null entry; entries beyond them are kept.
Status Admit(const model::BatchVaultItemResponse& record, const Asked& asked) {
  std::vector<std::string> missing = asked.ItemUUIDs;
  for (const auto& item : record.Items) {
    if (item) std::erase(missing, item->UUID);
  }
  if (!missing.empty()) {
    return Fail("could not find items: {} in batch vault item response for vault {}", text::Join(missing, ","),
                asked.VaultUUID);
  }
  if (const std::optional<uint32_t> known = seenContentVersion(asked.VaultUUID)) {
    QX_TRY(checkVersion(describeItems(asked.ItemUUIDs), "vault content", record.ContentVersion, *known,
                        heldContent(asked.VaultUUID)));
  }
  seen::NoteContent(asked.VaultUUID, record.ContentVersion);
  return {};
}

// A listing names no vault: one with an item that another vault's key seals is another's. Only items that this vault's
// key seals show whose it is, so only then is its version noted: an empty listing of another vault, at a higher
// version, would otherwise have every later command refuse this vault's own records as older, for as long as the daemon
// runs.
Status Admit(const model::VaultItemsResponse& record, const Asked& asked) {
  for (const model::VaultItem& item : record.Items) {
    if (asked.SealedBy.empty() || !item.EncOverview || item.EncOverview->KID == asked.SealedBy) continue;
    return Fail("the service answered the request for the items of vault {} with item {} of another vault",
                Quote(asked.VaultUUID), Quote(item.UUID));
  }
  if (const std::optional<uint32_t> known = seenContentVersion(asked.VaultUUID)) {
    QX_TRY(checkVersion(fmt::format("the items of vault {}", Quote(asked.VaultUUID)), "content", record.ContentVersion,
                        *known, heldContent(asked.VaultUUID)));
  }
  const bool sealed =
      !asked.SealedBy.empty() && !record.Items.empty() &&
      std::ranges::all_of(record.Items, [](const model::VaultItem& item) { return item.EncOverview.has_value(); });
  if (sealed) seen::NoteContent(asked.VaultUUID, record.ContentVersion);
  return {};
}

// The reply names each item written, as updated or refused, and no other: one that names other items, such as the
// reply to a write in another vault, says nothing of this write. Unless the service refused every item, it shows the
// vault content version that the write made; one that is no newer than what the write was based on, such as the reply
// to an earlier write, says nothing of it either. Either way whether the service took this write is unknown, and the
// vault's version is noted only from a reply that passes.
Status Admit(const model::UpdateVaultItemsResponse& record, const Asked& asked) {
  const auto written = [&](std::string_view uuid) {
    return std::ranges::any_of(asked.ItemUUIDs, [&](const std::string& item) { return text::EqualFold(item, uuid); });
  };
  const auto named = [&](const std::string& uuid) {
    const auto is = [&](const auto& entry) { return text::EqualFold(entry.first, uuid); };
    return std::ranges::any_of(record.UpdatedItems, is) || std::ranges::any_of(record.FailedItems, is);
  };
  std::vector<std::string> others;
  for (const auto& entry : record.UpdatedItems) {
    if (!written(entry.first)) others.push_back(entry.first);
  }
  for (const auto& entry : record.FailedItems) {
    if (!written(entry.first)) others.push_back(entry.first);
  }
  if (!others.empty() || !std::ranges::all_of(asked.ItemUUIDs, named)) {
    return http::InDoubt(Fail("the service answered the change of {} in vault {} with a reply that names {}",
                              describeItems(asked.ItemUUIDs), Quote(asked.VaultUUID),
                              others.empty() ? std::string("not every item written") : describeItems(others)));
  }
  const bool refusedAll = record.UpdatedItems.empty();
  if (!refusedAll && asked.BasedOn && record.ContentVersion <= *asked.BasedOn) {
    return http::InDoubt(
        Fail("the service answered the change of {} with vault content version {}, where the change was based on {}",
             describeItems(asked.ItemUUIDs), record.ContentVersion, *asked.BasedOn));
  }
  // A write that the service takes makes a version newer than any it had, so than any seen here, even where the write
  // was sent against an older one: the earlier reply of such a write says nothing of this one.
  const std::optional<uint32_t> known = seenContentVersion(asked.VaultUUID);
  if (!refusedAll && known && record.ContentVersion <= *known) {
    return http::InDoubt(Fail("the service answered the change of {} with vault content version {}, where {} is known",
                              describeItems(asked.ItemUUIDs), record.ContentVersion, *known));
  }
  seen::NoteContent(asked.VaultUUID, record.ContentVersion);
  return {};
}

Status Admit(const model::Vault& record, const Asked& asked) {
  QX_TRY(checkIdentity("vault", record.UUID, asked.UUID));
  if (asked.Cached) return {};
  return checkVaultVersions(record, asked.UUID);
}

Status Admit(const std::vector<model::Vault>& record, const Asked& asked) {
  if (asked.Cached) return {};
  for (const model::Vault& vault : record) QX_TRY(checkVaultVersions(vault, vault.UUID));
  return {};
}

// Its versions need no check here: the cache judges them as it judges the vault's, and the seal opens it only for the
// record in hand, which the gate took, and only at that record's versions.
Status Admit(const model::OpenedCopy& record, const Asked& asked) {
  return checkIdentity("vault", record.UUID, asked.UUID);
}

Status Admit(const model::User& record, const Asked& asked) {
  if (asked.Creation) return checkCreated("user", record, asked);
  return checkFound(seen::Kind::kUser, "user", record, record.AttrVersion, asked);
}

// The tokens' version is the second that is known of a person, which only these records show.
Status Admit(const model::ServiceAccountUser& record, const Asked& asked) {
  QX_TRY(checkIdentity("user", record.UUID, asked.UUID));
  if (const std::optional<seen::Versions> known = seen::VersionsOf(seen::Kind::kUser, asked.UUID)) {
    const std::optional<seen::Versions> held = seen::HeldByDaemon(seen::Kind::kUser, asked.UUID);
    QX_TRY(checkVersion(fmt::format("user {}", Quote(asked.UUID)), "tokens", record.TokensVersion, (*known)[1],
                        held ? std::optional((*held)[1]) : std::nullopt));
  }
  QX_TRY(Admit(static_cast<const model::User&>(record), asked));
  seen::Note(seen::Kind::kUser, asked.UUID, seen::Versions{record.AttrVersion, record.TokensVersion});
  return {};
}

Status Admit(const std::vector<model::PartialUser>& record, const Asked& asked) {
  for (const model::PartialUser& user : record) QX_TRY(checkFiltered("user", user, asked));
  return {};
}

Status Admit(const model::Group& record, const Asked& asked) {
  return checkFound(seen::Kind::kGroup, "group", record, record.AttrVersion, asked);
}

Status Admit(const local::DecryptedVaultItem& record, const Asked& asked) {
  QX_TRY(checkIdentity("item", record.UUID, asked.UUID));
  if (!asked.VaultUUID.empty() && !text::EqualFold(record.VaultUUID, asked.VaultUUID)) {
    return Fail("the service answered the request for item {} of vault {} with an item of vault {}", Quote(asked.UUID),
                Quote(asked.VaultUUID), Quote(record.VaultUUID));
  }
  if (asked.Query.empty() || record.Match(asked.Query)) return {};
  return Fail("the service answered the request for item {}, found as {}, with an item that {} does not name",
              Quote(asked.UUID), Quote(asked.Query), Quote(asked.Query));
}

}  // namespace qx::request
