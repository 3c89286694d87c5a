/*
 * Reads and changes vaults, items and files through a server's HTTP API. A vault query is first
 * settled to an ID, the request then goes out through send, and a shared reader checks the status
 * and decodes the body. What comes back is compared with what was asked for, and a mismatch is a
 * WrongRecordError, which callers can tell from other failures. A title takes more requests than
 * an ID: it is looked up as a filtered list, and an item found that way is then fetched by its ID.
 */
#include "peers/connect/client.h"

#include "base/encoding/encoding.h"
#include "base/os/env.h"
#include "base/os/error.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/os/pending_file.h"
#include "base/text/quote.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/url/url.h"
#include "core/uuid/uuid.h"
#include "peers/connect/version.h"
#include "platform/http/client.h"
#include "security/random/random.h"

namespace qx::connect {
namespace {

using torvane::File;
using torvane::Item;
using torvane::Vault;

constexpr int kOK = 200;
constexpr int kNoContent = 204;

std::string itemsPath(std::string_view vaultUUID) {
  return fmt::format("/v1/vaults/{}/items", url::PathEscape(vaultUUID));
}

// UpdateItem and DeleteItem pass the IDs of the caller's record without checking their form, so
// the escaping keeps a "/" or "?" in one from changing which path is meant.
std::string itemPath(std::string_view vaultUUID, std::string_view itemUUID) {
  return fmt::format("{}/{}", itemsPath(vaultUUID), url::PathEscape(itemUUID));
}

// Backslashes are doubled before quotes are escaped. The other way round, the backslash added for
// a quote would itself be doubled, and the quote would end the string after all. The title a"b
// gives title eq "a\"b", which is then escaped once more as a query value.
std::string titleFilter(std::string_view title) {
  // A quote or a backslash of the title would otherwise end its string early, and let the title rewrite the filter.
  const std::string escaped = text::ReplaceAll(text::ReplaceAll(title, "\\", "\\\\"), "\"", "\\\"");
  return "?filter=" + url::QueryEscape(fmt::format("title eq \"{}\"", escaped));
}

// Each request is a trace of its own, in the B3 form, which the server's log can be searched for. None is recorded
// here.
void addTraceHeaders(http::Headers& headers) {
  // Eight random bytes make 16 hexadecimal digits. The same ID names the trace and its span, as
  // the request is the only span in it.
  const std::string id = hex::Encode(random::NBytes(8));
  headers.Add({{"X-B3-TraceId", id}, {"X-B3-SpanId", id}, {"X-B3-Sampled", "0"}});
}

// The server's words, as one bounded line: they reach the terminal.
Error refusalOf(const http::Response& reply) {
  // A body that is not JSON, such as a proxy's HTML page, is replaced by the standard text for its
  // status.
  if (!json::Validate(reply.Body)) return torvane::Error(reply.StatusCode, http::StatusText(reply.StatusCode));
  torvane::Error refusal(reply.StatusCode, "");
  const Status decoded = json::DecodeInto(reply.Body, refusal);
  if (!decoded) return Fail("decoding error response: {}", decoded.error().Message());
  refusal.Text = text::ForeignLine(refusal.Text);
  return refusal;
}

// Takes the result of a send as it is, so a request that failed passes through with its own error.
// One status counts as success: a 201 where 200 is expected is read as a refusal.
Result<std::string> readResponseBody(Result<http::Response> sent, int expectedStatus = kOK) {
  http::Response reply = QX_TRY(std::move(sent));
  if (reply.StatusCode != expectedStatus) return refusalOf(reply);
  return std::move(reply.Body);
}

// Any JSON object decodes, so the answer of a proxy or of some other service would pass for an empty record.
template <class T>
Result<T> parseRecord(Result<http::Response> sent) {
  const std::string body = QX_TRY(readResponseBody(std::move(sent)));
  // Counted on the raw text, so that a body packed with array elements is turned down before any
  // record is built from it.
  const Result<json::ElementCount> count = json::CountElements(body);
  if (!count) return Fail("decoding response: {}", count.error().Message());
  if (count->All > kMaxRecordElements) {
    return Fail("decoding response: the record holds more than {} array elements", kMaxRecordElements);
  }
  Result<T> record = json::Decode<T>(body);
  if (!record) return Fail("decoding response: {}", record.error().Message());
  if (record->ID.empty()) return Fail("decoding response: the record has no ID");
  return record;
}

// Each element is checked as it is read, so that a list of wrong ones ends at the first.
template <class T, class Check>
Result<std::vector<T>> parseList(Result<http::Response> sent, const Check& check) {
  const std::string body = QX_TRY(readResponseBody(std::move(sent)));
  Result<std::vector<T>> records = json::DecodeList<T>(body, kMaxListElements, check);
  if (records) return records;
  const Error failure = records.error();
  // A failed check keeps its type, by which a caller can recognise it. Wrapping it in a new error,
  // as is done for the rest, would lose that.
  if (failure.As<WrongRecordError>() != nullptr) return failure;
  return Fail("decoding response: {}", failure.Message());
}

Status expectNoContent(Result<http::Response> sent) {
  QX_TRY(readResponseBody(std::move(sent), kNoContent));
  return {};
}

// "the Zivizer server answered the request for <asked> with <given>", unless it is right.
Status answered(bool right, std::string_view asked, std::string_view given) {
  if (right) return {};
  return WrongRecordError(fmt::format("the Zivizer server answered the request for {} with {}", asked, given));
}

Status hasValidID(std::string_view record, std::string_view id) {
  if (IsValidUUID(id)) return {};
  return WrongRecordError(fmt::format("the Zivizer server gave {} with the invalid ID {}", record, QuoteStart(id)));
}

// The comparison is exact, so vaultUUID must already be settled to an ID: a title here would turn
// down every right item.
Status inVault(const Item& item, std::string_view asked, std::string_view vaultUUID) {
  return answered(item.Vault.ID == vaultUUID, fmt::format("{} of vault {}", asked, Quote(vaultUUID)),
                  fmt::format("an item of vault {}", QuoteStart(item.Vault.ID)));
}

Status isItem(const Item& item, std::string_view uuid, std::string_view vaultUUID) {
  const std::string asked = fmt::format("item {}", Quote(uuid));
  QX_TRY(answered(item.ID == uuid, asked, fmt::format("item {}", QuoteStart(item.ID))));
  return inVault(item, asked, vaultUUID);
}

// A lookup's filter may ignore letter case, as the account service's lookups do, and so does its check; the record of
// a write keeps the title written.
enum class Case { kExact, kFolded };

// With kFolded, a lookup of "Mail" accepts an item titled "mail". With kExact, a write of "Mail"
// that comes back as "mail" is an error.
Status isTitled(const Item& item, std::string_view title, std::string_view asked = "the items",
                Case matched = Case::kExact) {
  const bool same = matched == Case::kFolded ? text::EqualFold(item.Title, title) : item.Title == title;
  return answered(same, fmt::format("{} titled {}", asked, Quote(title)),
                  fmt::format("an item titled {}", QuoteStart(item.Title)));
}

// The ID is checked here because fetchListed goes on to request the item by it.
Status isListedItem(const Item& item, std::string_view vaultUUID) {
  QX_TRY(hasValidID("an item", item.ID));
  return inVault(item, "the items", vaultUUID);
}

Status isListedVault(const Vault& vault) { return hasValidID("a vault", vault.ID); }

}  // namespace

// This test decides throughout the client whether a query is an ID or a title. A title that
// happens to be 26 lower-case letters and digits is therefore taken for an ID.
bool IsValidUUID(std::string_view text) { return uuid::IsShort(text); }

// The host is looked up first, so when both variables are missing the error names that one.
Result<Client> NewClientFromEnvironment() {
  std::optional<std::string> host = os::LookupEnv(kHostVariable);
  if (!host) return Fail("There is no hostname available in the {} variable", Quote(kHostVariable));
  std::optional<std::string> token = os::LookupEnv(kTokenVariable);
  if (!token) return Fail("There is no token available in the {} variable", Quote(kTokenVariable));
  return Client(*std::move(host), *std::move(token));
}

// The path is joined to the server's URL without a separator, so it must begin with "/". The
// reply's status is not judged here: that is left to readResponseBody, which knows what the
// request expects.
Result<http::Response> Client::send(std::string_view method, std::string_view path, std::string body) const {
  http::Request request{.Method = std::string(method),
                        .URL = url_ + std::string(path),
                        .Header = {{"Content-Type", "application/json"},
                                   {"Authorization", "Bearer " + token_},
                                   {"User-Agent", userAgent_}},
                        .Body = std::move(body)};
  addTraceHeaders(request.Header);
  return http::Client().Do(std::move(request));
}

// The check comes before the status and the body are read, so a reply that fails it is reported
// with that error, not as a refusal or a decoding failure.
Result<http::Response> Client::sendForFiles(std::string_view path) const {
  http::Response reply = QX_TRY(send("GET", path));
  QX_TRY(CheckServesFiles(reply));
  return reply;
}

Result<std::vector<Vault>> Client::GetVaults() const {
  return parseList<Vault>(send("GET", "/v1/vaults"), isListedVault);
}

Result<std::vector<Vault>> Client::GetVaultsByTitle(std::string_view title) const {
  // The server's answer is held to the filter: one vault with another name fails the whole call,
  // and is not merely left out.
  return parseList<Vault>(send("GET", "/v1/vaults" + titleFilter(title)), [&](const Vault& vault) -> Status {
    QX_TRY(isListedVault(vault));
    return answered(text::EqualFold(vault.Name, title), fmt::format("the vaults named {}", Quote(title)),
                    fmt::format("a vault named {}", QuoteStart(vault.Name)));
  });
}

Result<Vault> Client::GetVault(std::string_view vaultQuery) const {
  if (vaultQuery.empty()) return ErrNoVaultQuery;
  return IsValidUUID(vaultQuery) ? GetVaultByUUID(vaultQuery) : GetVaultByTitle(vaultQuery);
}

Result<Vault> Client::GetVaultByUUID(std::string_view uuid) const {
  if (!IsValidUUID(uuid)) return ErrMalformedVaultUUID;
  // The ID needs no escaping, as the test above lets through letters and digits only.
  Vault vault = QX_TRY(parseRecord<Vault>(send("GET", fmt::format("/v1/vaults/{}", uuid))));
  QX_TRY(
      answered(vault.ID == uuid, fmt::format("vault {}", Quote(uuid)), fmt::format("vault {}", QuoteStart(vault.ID))));
  return vault;
}

Result<Vault> Client::GetVaultByTitle(std::string_view title) const {
  std::vector<Vault> vaults = QX_TRY(GetVaultsByTitle(title));
  // No match and several matches fail alike, and the count in the message tells them apart.
  // Nothing is picked from several.
  if (vaults.size() != 1) return Fail("Found {} vaults with title {}", vaults.size(), Quote(title));
  return std::move(vaults[0]);
}

// An ID comes back at once, without a request and without proof that the vault exists. Methods
// that have settled the vault can therefore hand its ID to others that take a query, at no cost.
// An empty query fails in GetVault.
Result<std::string> Client::getVaultUUID(std::string_view vaultQuery) const {
  if (IsValidUUID(vaultQuery)) return std::string(vaultQuery);
  return QX_TRY(GetVault(vaultQuery)).ID;
}

Result<std::vector<Item>> Client::GetItems(std::string_view vaultQuery) const {
  const std::string vaultUUID = QX_TRY(getVaultUUID(vaultQuery));
  return parseList<Item>(send("GET", itemsPath(vaultUUID)),
                         [&](const Item& item) { return isListedItem(item, vaultUUID); });
}

Result<std::vector<Item>> Client::listItemsByTitle(std::string_view title, std::string_view vaultUUID) const {
  return parseList<Item>(send("GET", itemsPath(vaultUUID) + titleFilter(title)), [&](const Item& item) -> Status {
    QX_TRY(isListedItem(item, vaultUUID));
    return isTitled(item, title, "the items", Case::kFolded);
  });
}

// The whole record must still be the one listed.
Result<Item> Client::fetchListed(const Item& listed) const {
  // The listed vault ID was compared with the settled one when the list was read, so it leads to
  // no second vault lookup.
  Item item = QX_TRY(GetItemByUUID(listed.ID, listed.Vault.ID));
  // Exact this time, against the title listed: an item renamed between the two requests is an
  // error.
  QX_TRY(isTitled(item, listed.Title, fmt::format("item {}", Quote(listed.ID))));
  return item;
}

Result<std::vector<Item>> Client::GetItemsByTitle(std::string_view title, std::string_view vaultQuery) const {
  std::vector<Item> items = QX_TRY(listItemsByTitle(title, QX_TRY(getVaultUUID(vaultQuery))));
  // Each match costs a request: three matches take four with the listing, or five if the vault was
  // given by title. The first failure ends the call, and no partial list is returned.
  for (Item& item : items) item = QX_TRY(fetchListed(item));
  return items;
}

// An ordinary title is not a valid ID, so GetItemByUUID refuses it before sending anything, and
// the search by title follows. A query that has the form of an ID is tried as one first. The vault
// is settled once, ahead of both attempts, so neither looks it up again.
Result<Item> Client::GetItem(std::string_view itemQuery, std::string_view vaultQuery) const {
  if (itemQuery.empty()) return ErrNoItemQuery;
  const std::string vaultUUID = QX_TRY(getVaultUUID(vaultQuery));
  // Only a missing item is looked for by title: a wrong one ends the search.
  if (Result<Item> item = GetItemByUUID(itemQuery, vaultUUID); item || item.error().As<WrongRecordError>()) return item;
  return GetItemByTitle(itemQuery, vaultUUID);
}

Result<Item> Client::GetItemByUUID(std::string_view uuid, std::string_view vaultQuery) const {
  if (!IsValidUUID(uuid)) return ErrMalformedItemUUID;
  const std::string vaultUUID = QX_TRY(getVaultUUID(vaultQuery));
  Item item = QX_TRY(parseRecord<Item>(send("GET", itemPath(vaultUUID, uuid))));
  QX_TRY(isItem(item, uuid, vaultUUID));
  return item;
}

Result<Item> Client::GetItemByTitle(std::string_view title, std::string_view vaultQuery) const {
  const std::string vaultUUID = QX_TRY(getVaultUUID(vaultQuery));
  // Only the one match is fetched whole: a server that lists a million costs one request.
  const std::vector<Item> items = QX_TRY(listItemsByTitle(title, vaultUUID));
  if (items.size() != 1) {
    return Fail("Found {} item(s) in vault {} with title {}", items.size(), Quote(vaultUUID), Quote(title));
  }
  return fetchListed(items[0]);
}

// The vault is the one that vaultQuery names, whatever item.Vault says. The new ID is the server's
// choice, so only its form can be checked, while the vault and the title are compared with those
// sent.
Result<Item> Client::CreateItem(const Item& item, std::string_view vaultQuery) const {
  const std::string vaultUUID = QX_TRY(getVaultUUID(vaultQuery));
  Item created = QX_TRY(parseRecord<Item>(send("POST", itemsPath(vaultUUID), json::Encode(item))));
  QX_TRY(hasValidID("an item", created.ID));
  QX_TRY(inVault(created, "a new item", vaultUUID));
  QX_TRY(isTitled(created, item.Title, "a new item"));
  return created;
}

// Both IDs are taken from the item itself, with no lookup, so it should be a record read earlier.
// The answer must carry the same two IDs and the exact title sent.
Result<Item> Client::UpdateItem(const Item& item) const {
  Item updated = QX_TRY(parseRecord<Item>(send("PUT", itemPath(item.Vault.ID, item.ID), json::Encode(item))));
  QX_TRY(isItem(updated, item.ID, item.Vault.ID));
  QX_TRY(isTitled(updated, item.Title, fmt::format("item {}", Quote(item.ID))));
  return updated;
}

Status Client::DeleteItem(const Item& item) const {
  return expectNoContent(send("DELETE", itemPath(item.Vault.ID, item.ID)));
}

Status Client::DeleteItemByID(std::string_view uuid, std::string_view vaultQuery) const {
  if (!IsValidUUID(uuid)) return ErrMalformedItemUUID;
  return expectNoContent(send("DELETE", itemPath(QX_TRY(getVaultUUID(vaultQuery)), uuid)));
}

// GetItemByTitle fails unless exactly one item matches, so an ambiguous title deletes nothing.
Status Client::DeleteItemByTitle(std::string_view title, std::string_view vaultQuery) const {
  return DeleteItem(QX_TRY(GetItemByTitle(title, vaultQuery)));
}

// The vault is settled first, so a bad vault query is reported even when the item query is empty.
// An item ID goes into the path unchecked by any request, whereas a title costs a listing and a
// fetch.
Result<std::string> Client::filesPath(std::string_view itemQuery, std::string_view vaultQuery) const {
  const std::string vaultUUID = QX_TRY(getVaultUUID(vaultQuery));
  if (itemQuery.empty()) return ErrNoItemQuery;
  std::string itemUUID(itemQuery);
  if (!IsValidUUID(itemQuery)) itemUUID = QX_TRY(GetItemByTitle(itemQuery, vaultUUID)).ID;
  return itemPath(vaultUUID, itemUUID) + "/files";
}

Result<std::vector<File>> Client::GetFiles(std::string_view itemQuery, std::string_view vaultQuery) const {
  return parseList<File>(sendForFiles(QX_TRY(filesPath(itemQuery, vaultQuery))),
                         [](const File& file) { return hasValidID("a file", file.ID); });
}

Result<File> Client::GetFile(std::string_view uuid, std::string_view itemQuery, std::string_view vaultQuery) const {
  if (!IsValidUUID(uuid)) return ErrMalformedFileUUID;
  const std::string files = QX_TRY(filesPath(itemQuery, vaultQuery));
  // The file's ID can follow the path unescaped, since its form was checked on entry.
  File file = QX_TRY(parseRecord<File>(sendForFiles(fmt::format("{}/{}", files, uuid))));
  QX_TRY(answered(file.ID == uuid, fmt::format("file {}", Quote(uuid)), fmt::format("file {}", QuoteStart(file.ID))));
  return file;
}

Result<std::string> Client::fetchContent(const File& file) const {
  // Anything else would continue the host's name, and take the token elsewhere.
  if (!file.ContentPath.starts_with('/')) {
    return Fail("the content path {} does not begin with \"/\"", QuoteStart(file.ContentPath));
  }
  return readResponseBody(sendForFiles(file.ContentPath));
}

// The content is kept in the caller's record, so a second call sends no request. A failed fetch
// leaves Loaded unset, and the next call tries again.
Result<std::string> Client::GetFileContent(File& file) const {
  if (!file.Loaded) file.Loaded = QX_TRY(fetchContent(file));
  return *file.Loaded;
}

Result<std::string> Client::DownloadFile(const File& file, std::string_view directory, bool overwriteIfExists) const {
  const std::string content = QX_TRY(fetchContent(file));
  // The name comes from the server, and only its last part is used: "../a/b.txt" is written as
  // "b.txt" in the directory.
  const std::string target = path::Join(directory, path::Base(file.Name));
  // Lstat does not follow links, so even a dangling link counts as an existing file. A failure
  // other than a missing path also stops the download, as the target's state is then unknown.
  if (const Result<os::FileInfo> existing = os::Lstat(target);
      !overwriteIfExists && (existing || !os::IsNotExist(existing.error()))) {
    return Fail("a file already exists under the {} path. In order to overwrite it, set `overwriteIfExists` to true",
                target);
  }

  // Written beside it and put in place whole, so that a cut write leaves the old file.
  os::PendingFile written = QX_TRY(os::PendingFile::Create(target));
  QX_TRY(written.Content().Write(content));
  // The target may have appeared since the check above, so without leave to overwrite the file is
  // linked into place, not put over whatever is there.
  QX_TRY(overwriteIfExists ? written.Replace(target, 0600) : written.Link(target, 0600));
  return target;
}

}  // namespace qx::connect
