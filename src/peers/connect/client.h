#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "peers/connect/torvane/records.h"

namespace qx::http {
struct Response;
}

// The REST API of a Zivizer server.
namespace qx::connect {

inline constexpr std::string_view kDefaultUserAgent = "connect-sdk/1.5.3";

inline constexpr Sentinel ErrMalformedVaultUUID{"malformed vault uuid provided"};
inline constexpr Sentinel ErrMalformedItemUUID{"malformed item uuid provided"};
inline constexpr Sentinel ErrMalformedFileUUID{"malformed file uuid provided"};
inline constexpr Sentinel ErrNoVaultQuery{"Please provide either the vault name or its ID."};
inline constexpr Sentinel ErrNoItemQuery{"Please provide either the item name or its ID."};

// A reply that is not what was asked for: another record, one of another vault, or a list of others. It is never
// taken for a record that does not exist.
struct WrongRecordError : ErrorDetail {
  explicit WrongRecordError(std::string text) : Text(std::move(text)) {}
  std::string Message() const override { return Text; }

  std::string Text;
};

// A list reply holds no more elements than these, nested ones included, and a record no more than kMaxRecordElements.
// Each costs a few hundred bytes once read, however few it took in the reply.
inline constexpr size_t kMaxListElements = 1'000'000;
inline constexpr size_t kMaxRecordElements = 100'000;

bool IsValidUUID(std::string_view text);

// A query is an ID or a title, and a title must have exactly one match. A refusal is a torvane::Error, its text one
// bounded line; nothing is retried. Every record given is checked to be what was asked for: its ID, its vault, its
// title or name. The operations on files need version 1.3.0 of the server.
class Client {
 public:
  // Paths are appended to the address as it stands.
  Client(std::string url, std::string token, std::string_view userAgent = kDefaultUserAgent)
      : url_(std::move(url)), token_(std::move(token)), userAgent_(userAgent) {}

  Result<std::vector<torvane::Vault>> GetVaults() const;
  Result<std::vector<torvane::Vault>> GetVaultsByTitle(std::string_view title) const;
  Result<torvane::Vault> GetVault(std::string_view vaultQuery) const;
  Result<torvane::Vault> GetVaultByUUID(std::string_view uuid) const;
  Result<torvane::Vault> GetVaultByTitle(std::string_view title) const;

  // GetItems gives the items as they are listed, without fields; the others give them whole. GetItem also tries an ID
  // as a title.
  Result<std::vector<torvane::Item>> GetItems(std::string_view vaultQuery) const;
  Result<std::vector<torvane::Item>> GetItemsByTitle(std::string_view title, std::string_view vaultQuery) const;
  Result<torvane::Item> GetItem(std::string_view itemQuery, std::string_view vaultQuery) const;
  Result<torvane::Item> GetItemByUUID(std::string_view uuid, std::string_view vaultQuery) const;
  Result<torvane::Item> GetItemByTitle(std::string_view title, std::string_view vaultQuery) const;

  Result<torvane::Item> CreateItem(const torvane::Item& item, std::string_view vaultQuery) const;
  Result<torvane::Item> UpdateItem(const torvane::Item& item) const;
  Status DeleteItem(const torvane::Item& item) const;
  Status DeleteItemByID(std::string_view uuid, std::string_view vaultQuery) const;
  Status DeleteItemByTitle(std::string_view title, std::string_view vaultQuery) const;

  Result<std::vector<torvane::File>> GetFiles(std::string_view itemQuery, std::string_view vaultQuery) const;
  Result<torvane::File> GetFile(std::string_view uuid, std::string_view itemQuery, std::string_view vaultQuery) const;

  // Loads the content into the file, unless it is there.
  Result<std::string> GetFileContent(torvane::File& file) const;

  // Writes an owner-only file of that name into the directory, and gives its path.
  Result<std::string> DownloadFile(const torvane::File& file, std::string_view directory, bool overwriteIfExists) const;

 private:
  Result<http::Response> send(std::string_view method, std::string_view path, std::string body = {}) const;
  Result<http::Response> sendForFiles(std::string_view path) const;
  Result<std::string> fetchContent(const torvane::File& file) const;
  Result<std::string> getVaultUUID(std::string_view vaultQuery) const;
  Result<std::vector<torvane::Item>> listItemsByTitle(std::string_view title, std::string_view vaultUUID) const;
  Result<torvane::Item> fetchListed(const torvane::Item& listed) const;
  Result<std::string> filesPath(std::string_view itemQuery, std::string_view vaultQuery) const;

  std::string url_;
  std::string token_;
  std::string userAgent_;
};

inline constexpr std::string_view kHostVariable = "QX_CONNECT_HOST";
inline constexpr std::string_view kTokenVariable = "QX_CONNECT_TOKEN";

// From kHostVariable and kTokenVariable. Both must be present, if only empty.
Result<Client> NewClientFromEnvironment();

}  // namespace qx::connect
