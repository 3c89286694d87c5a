#include "secrets/search/service_account.h"

#include "base/task/pool.h"
#include "base/text/quote.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/errors/errors.h"
#include "core/uuid/uuid.h"
#include "velmo/api/service_account_tokens.h"
#include "velmo/api/service_accounts.h"
#include "velmo/api/users.h"
#include "velmo/request/object.h"

namespace qx::search {
namespace {

using model::ServiceAccountPartialUser;

Error notAServiceAccount(std::string_view query) {
  return Fail("{} isn't a service account. Specify the UUID of the service account instead.", QuoteStart(query));
}

Error multipleServiceAccountsMatch(const std::vector<ServiceAccountPartialUser>& candidates, std::string_view query) {
  std::string lines;
  for (const ServiceAccountPartialUser& candidate : candidates) {
    lines += fmt::format("\t* for the service account created on {}: {}\n",
                         Quote(candidate.CreatedAt.Format("%b %d, %Y %-I:%M %p")), Quote(candidate.UUID));
  }
  return Fail("More than one service account matches {}. Try again and specify the service account by its UUID: \n{}",
              QuoteStart(query), lines);
}

// How a query found its service account, which the record fetched then has to show still.
enum class FoundBy { kID, kEmail, kName };

struct Found {
  std::string UUID;
  FoundBy By = FoundBy::kID;
};

Result<Found> serviceAccountUUID(velmo::API& api, std::string_view query, std::string_view type) {
  if (text::Contains(query, '@')) {
    const std::optional<model::PartialUser> user = QX_TRY(api.Users().GetByEmail(query));
    if (!user) return notAServiceAccount(query);
    return Found{user->UUID, FoundBy::kEmail};
  }
  if (uuid::IsUpperShort(query)) return Found{std::string(query), FoundBy::kID};

  std::vector<ServiceAccountPartialUser> candidates = QX_TRY(api.ServiceAccounts().GetAll());
  std::erase_if(candidates, [&](const ServiceAccountPartialUser& candidate) {
    return candidate.ServiceAccountType != type || !text::EqualFold(candidate.Name, query);
  });
  if (candidates.empty()) return notAServiceAccount(query);
  if (candidates.size() > 1) return multipleServiceAccountsMatch(candidates, query);
  return Found{candidates[0].UUID, FoundBy::kName};
}

// A listing carries no version: one from before a rename gives the ID of the account renamed away, whose own record
// then names it otherwise. So the record is held to the name or address by which it was found, compared as the lookup
// compared it, and to the type looked for.
Status checkStillNamed(const model::ServiceAccountUser& account, std::string_view query, FoundBy by,
                       std::string_view type, bool exact) {
  if (by == FoundBy::kID) return {};
  const std::string_view carried = by == FoundBy::kEmail ? account.Email : account.Name;
  const bool named = exact ? carried == query : text::EqualFold(carried, query);
  if (named && (by == FoundBy::kEmail || account.ServiceAccountType == type)) return {};
  return Fail(
      "the service answered the request for service account {}, found as {}, with a service account that {} "
      "does not name",
      Quote(account.UUID), Quote(query), Quote(query));
}

}  // namespace

Result<model::ServiceAccountUser> ServiceAccountFromQuery(velmo::API& api, std::string_view query,
                                                          std::string_view type,
                                                          const std::vector<model::SAUserAttribute>& attributes) {
  query = text::TrimSpace(query);
  const Found found = QX_TRY(serviceAccountUUID(api, query, type));
  model::ServiceAccountUser account = QX_TRY(api.ServiceAccounts().GetByUUID(found.UUID, attributes));
  QX_TRY(checkStillNamed(account, query, found.By, type, false));
  if (account.State == model::user_state::kDeleted) return notAServiceAccount(query);
  return account;
}

// Each server found or listed is taken as its own record shows it. The listing of servers carries no version, so a
// server shown through it alone would leave the daemon knowing nothing of what was shown: a listing and a record both
// from before a rename would then make the old name find it again. The record passes the gate, which holds it to the
// highest version of it seen and notes what it shows (velmo/request/object.h).
Result<std::vector<ServiceAccountPartialUser>> ConnectFromQuery(velmo::API& api, std::string_view query) {
  const auto isServer = [](const auto& record) {
    return record.ServiceAccountType == model::service_account_type::kConnect;
  };
  std::vector<ServiceAccountPartialUser> servers;
  // By ID the record alone is asked, and a read by ID costs no more than through the listing.
  if (uuid::IsUpperShort(query)) {
    const std::optional<model::ServiceAccountUser> record = QX_TRY(api.ServiceAccounts().Find(query));
    if (record && isServer(*record)) servers.push_back(record->ToPartialServiceAccountUser());
    return servers;
  }
  servers = QX_TRY(api.ServiceAccounts().GetAll());
  std::erase_if(servers, [&](const ServiceAccountPartialUser& server) {
    return !isServer(server) || (!query.empty() && query != server.Name);
  });
  // One found by name has to carry the name still; its tokens' version is then the current one, which their listing is
  // held to. The record is read after the listing, so one showing a lower tokens' version is from before it, and would
  // let a tokens' listing as old pass.
  const auto ownRecord =
      [&](const ServiceAccountPartialUser& server) -> Result<std::optional<ServiceAccountPartialUser>> {
    const std::optional<model::ServiceAccountUser> record = QX_TRY(api.ServiceAccounts().Find(server.UUID));
    // Gone since it was listed.
    if (!record || !isServer(*record)) return std::nullopt;
    if (!query.empty())
      QX_TRY(checkStillNamed(*record, query, FoundBy::kName, model::service_account_type::kConnect, true));
    if (record->TokensVersion < server.TokensVersion) {
      return request::OlderReplyError(
          fmt::format("the service answered with an older record of {}: its tokens version is {}, where {} is known",
                      Quote(server.UUID), record->TokensVersion, server.TokensVersion));
    }
    return record->ToPartialServiceAccountUser();
  };
  std::vector<std::optional<ServiceAccountPartialUser>> records =
      QX_TRY(task::Map(servers, task::kRequestWorkers, ownRecord));
  servers.clear();
  for (std::optional<ServiceAccountPartialUser>& record : records) {
    if (record) servers.push_back(*std::move(record));
  }
  return servers;
}

Result<std::vector<output::TokenLookup>> TokensFromQuery(velmo::API& api, std::string_view tokenQuery,
                                                         std::string_view serverQuery) {
  std::vector<output::TokenLookup> found;
  for (const ServiceAccountPartialUser& server : QX_TRY(ConnectFromQuery(api, serverQuery))) {
    const auto listed = api.ServiceAccountTokens().GetServiceAccountTokensByAccountUUID(server.UUID);
    if (!listed) {
      return errors::WrapNetworkError(
          listed.error(), fmt::format("Couldn't list the tokens for your {} integration", Quote(server.UUID)));
    }
    // The listing names no server and no token's own record shows a token's name, so a token found by its name is held
    // through the server's tokens' version, which every token issued, renamed or revoked raises: a listing from before
    // such a change shows a lower one than the server's record. The change then names the token by its ID, on this
    // server.
    if (listed->TokensVersion < server.TokensVersion) {
      return request::OlderReplyError(fmt::format(
          "the service answered with an older listing of the tokens of {}: its tokens version is {}, where {} is known",
          Quote(server.UUID), listed->TokensVersion, server.TokensVersion));
    }
    for (const model::ServiceAccountToken& token : listed->Tokens) {
      if (tokenQuery.empty() || tokenQuery == (uuid::IsShort(tokenQuery) ? token.TokenInfo.ID : token.Name)) {
        found.push_back({token, server.UUID});
      }
    }
  }
  return found;
}

}  // namespace qx::search
