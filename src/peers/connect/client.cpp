#include "peers/connect/client.h"

#include "base/encoding/encoding.h"
#include "base/os/env.h"
#include "base/os/error.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/text/quote.h"
#include "base/text/strings.h"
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

constexpr std::string_view kHostVariable = "QX_CONNECT_HOST";
constexpr std::string_view kTokenVariable = "QX_CONNECT_TOKEN";
constexpr int kOK = 200;
constexpr int kNoContent = 204;

std::string itemsPath(std::string_view vaultUUID) {
  return fmt::format("/v1/vaults/{}/items", url::PathEscape(vaultUUID));
}

std::string itemPath(std::string_view vaultUUID, std::string_view itemUUID) {
  return fmt::format("{}/{}", itemsPath(vaultUUID), url::PathEscape(itemUUID));
}

std::string titleFilter(std::string_view title) {
  const std::string escaped = text::ReplaceAll(text::ReplaceAll(title, "\\", "\\\\"), "\"", "\\\"");
  return "?filter=" + url::QueryEscape(fmt::format("title eq \"{}\"", escaped));
}

// Each request is a trace of its own, in the B3 form, which the server's log can be searched for. None is recorded
// here.
void addTraceHeaders(http::Headers& headers) {
  const std::string id = hex::Encode(random::NBytes(8));
  headers.Add({{"X-B3-TraceId", id}, {"X-B3-SpanId", id}, {"X-B3-Sampled", "0"}});
}

Error refusalOf(const http::Response& reply) {
  if (!json::Validate(reply.Body)) return torvane::Error(reply.StatusCode, http::StatusText(reply.StatusCode));
  torvane::Error refusal(reply.StatusCode, "");
  const Status decoded = json::DecodeInto(reply.Body, refusal);
  if (!decoded) return Fail("decoding error response: {}", decoded.error().Message());
  return refusal;
}

Result<std::string> readResponseBody(Result<http::Response> sent, int expectedStatus = kOK) {
  http::Response reply = QX_TRY(std::move(sent));
  if (reply.StatusCode != expectedStatus) return refusalOf(reply);
  return std::move(reply.Body);
}

template <class T>
Result<T> parseResponse(Result<http::Response> sent) {
  Result<T> decoded = json::Decode<T>(QX_TRY(readResponseBody(std::move(sent))));
  if (!decoded) return Fail("decoding response: {}", decoded.error().Message());
  return decoded;
}

// Any JSON object decodes, so the answer of a proxy or of some other service would pass for an empty record.
template <class T>
Result<T> parseRecord(Result<http::Response> sent) {
  T record = QX_TRY(parseResponse<T>(std::move(sent)));
  if (record.ID.empty()) return Fail("decoding response: the record has no ID");
  return record;
}

Status expectNoContent(Result<http::Response> sent) {
  QX_TRY(readResponseBody(std::move(sent), kNoContent));
  return {};
}

}  // namespace

bool IsValidUUID(std::string_view text) { return uuid::IsShort(text); }

Result<Client> NewClientFromEnvironment() {
  std::optional<std::string> host = os::LookupEnv(kHostVariable);
  if (!host) return Fail("There is no hostname available in the {} variable", Quote(kHostVariable));
  std::optional<std::string> token = os::LookupEnv(kTokenVariable);
  if (!token) return Fail("There is no token available in the {} variable", Quote(kTokenVariable));
  return Client(*std::move(host), *std::move(token));
}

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

Result<http::Response> Client::sendForFiles(std::string_view path) const {
  http::Response reply = QX_TRY(send("GET", path));
  QX_TRY(CheckServesFiles(reply));
  return reply;
}

Result<std::vector<Vault>> Client::GetVaults() const {
  return parseResponse<std::vector<Vault>>(send("GET", "/v1/vaults"));
}

Result<std::vector<Vault>> Client::GetVaultsByTitle(std::string_view title) const {
  return parseResponse<std::vector<Vault>>(send("GET", "/v1/vaults" + titleFilter(title)));
}

Result<Vault> Client::GetVault(std::string_view vaultQuery) const {
  if (vaultQuery.empty()) return ErrNoVaultQuery;
  return IsValidUUID(vaultQuery) ? GetVaultByUUID(vaultQuery) : GetVaultByTitle(vaultQuery);
}

Result<Vault> Client::GetVaultByUUID(std::string_view uuid) const {
  if (!IsValidUUID(uuid)) return ErrMalformedVaultUUID;
  return parseRecord<Vault>(send("GET", fmt::format("/v1/vaults/{}", uuid)));
}

Result<Vault> Client::GetVaultByTitle(std::string_view title) const {
  std::vector<Vault> vaults = QX_TRY(GetVaultsByTitle(title));
  if (vaults.size() != 1) return Fail("Found {} vaults with title {}", vaults.size(), Quote(title));
  return std::move(vaults[0]);
}

Result<std::string> Client::getVaultUUID(std::string_view vaultQuery) const {
  if (IsValidUUID(vaultQuery)) return std::string(vaultQuery);
  return QX_TRY(GetVault(vaultQuery)).ID;
}

Result<std::vector<Item>> Client::GetItems(std::string_view vaultQuery) const {
  return parseResponse<std::vector<Item>>(send("GET", itemsPath(QX_TRY(getVaultUUID(vaultQuery)))));
}

Result<std::vector<Item>> Client::GetItemsByTitle(std::string_view title, std::string_view vaultQuery) const {
  const std::string vaultUUID = QX_TRY(getVaultUUID(vaultQuery));
  auto items = QX_TRY(parseResponse<std::vector<Item>>(send("GET", itemsPath(vaultUUID) + titleFilter(title))));
  for (Item& item : items) item = QX_TRY(GetItemByUUID(item.ID, item.Vault.ID));
  return items;
}

Result<Item> Client::GetItem(std::string_view itemQuery, std::string_view vaultQuery) const {
  if (itemQuery.empty()) return ErrNoItemQuery;
  const std::string vaultUUID = QX_TRY(getVaultUUID(vaultQuery));
  if (Result<Item> item = GetItemByUUID(itemQuery, vaultUUID)) return item;
  return GetItemByTitle(itemQuery, vaultUUID);
}

Result<Item> Client::GetItemByUUID(std::string_view uuid, std::string_view vaultQuery) const {
  if (!IsValidUUID(uuid)) return ErrMalformedItemUUID;
  return parseRecord<Item>(send("GET", itemPath(QX_TRY(getVaultUUID(vaultQuery)), uuid)));
}

Result<Item> Client::GetItemByTitle(std::string_view title, std::string_view vaultQuery) const {
  const std::string vaultUUID = QX_TRY(getVaultUUID(vaultQuery));
  std::vector<Item> items = QX_TRY(GetItemsByTitle(title, vaultUUID));
  if (items.size() != 1) {
    return Fail("Found {} item(s) in vault {} with title {}", items.size(), Quote(vaultUUID), Quote(title));
  }
  return std::move(items[0]);
}

Result<Item> Client::CreateItem(const Item& item, std::string_view vaultQuery) const {
  const std::string vaultUUID = QX_TRY(getVaultUUID(vaultQuery));
  return parseRecord<Item>(send("POST", itemsPath(vaultUUID), json::Encode(item)));
}

Result<Item> Client::UpdateItem(const Item& item) const {
  return parseRecord<Item>(send("PUT", itemPath(item.Vault.ID, item.ID), json::Encode(item)));
}

Status Client::DeleteItem(const Item& item) const {
  return expectNoContent(send("DELETE", itemPath(item.Vault.ID, item.ID)));
}

Status Client::DeleteItemByID(std::string_view uuid, std::string_view vaultQuery) const {
  if (!IsValidUUID(uuid)) return ErrMalformedItemUUID;
  return expectNoContent(send("DELETE", itemPath(QX_TRY(getVaultUUID(vaultQuery)), uuid)));
}

Status Client::DeleteItemByTitle(std::string_view title, std::string_view vaultQuery) const {
  return DeleteItem(QX_TRY(GetItemByTitle(title, vaultQuery)));
}

Result<std::string> Client::filesPath(std::string_view itemQuery, std::string_view vaultQuery) const {
  const std::string vaultUUID = QX_TRY(getVaultUUID(vaultQuery));
  if (itemQuery.empty()) return ErrNoItemQuery;
  std::string itemUUID(itemQuery);
  if (!IsValidUUID(itemQuery)) itemUUID = QX_TRY(GetItemByTitle(itemQuery, vaultUUID)).ID;
  return itemPath(vaultUUID, itemUUID) + "/files";
}

Result<std::vector<File>> Client::GetFiles(std::string_view itemQuery, std::string_view vaultQuery) const {
  return parseResponse<std::vector<File>>(sendForFiles(QX_TRY(filesPath(itemQuery, vaultQuery))));
}

Result<File> Client::GetFile(std::string_view uuid, std::string_view itemQuery, std::string_view vaultQuery) const {
  if (!IsValidUUID(uuid)) return ErrMalformedFileUUID;
  const std::string files = QX_TRY(filesPath(itemQuery, vaultQuery));
  return parseRecord<File>(sendForFiles(fmt::format("{}/{}", files, uuid)));
}

Result<std::string> Client::fetchContent(const File& file) const {
  // Anything else would continue the host's name, and take the token elsewhere.
  if (!file.ContentPath.starts_with('/')) {
    return Fail("the content path {} does not begin with \"/\"", Quote(file.ContentPath));
  }
  return readResponseBody(sendForFiles(file.ContentPath));
}

Result<std::string> Client::GetFileContent(File& file) const {
  if (!file.Loaded) file.Loaded = QX_TRY(fetchContent(file));
  return *file.Loaded;
}

Result<std::string> Client::DownloadFile(const File& file, std::string_view directory, bool overwriteIfExists) const {
  const std::string content = QX_TRY(fetchContent(file));
  const std::string target = path::Join(directory, path::Base(file.Name));
  if (const Result<os::FileInfo> existing = os::Lstat(target);
      !overwriteIfExists && (existing || !os::IsNotExist(existing.error()))) {
    return Fail("a file already exists under the {} path. In order to overwrite it, set `overwriteIfExists` to true",
                target);
  }

  os::File written = QX_TRY(os::File::Open(target, O_RDWR | O_CREAT | (overwriteIfExists ? O_TRUNC : O_EXCL), 0600));
  QX_TRY(written.Chmod(0600));
  QX_TRY(written.Write(content));
  QX_TRY(written.Close());
  return target;
}

}  // namespace qx::connect
