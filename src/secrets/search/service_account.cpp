#include "secrets/search/service_account.h"

#include "base/text/quote.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/errors/errors.h"
#include "core/uuid/uuid.h"
#include "velmo/api/service_account_tokens.h"
#include "velmo/api/service_accounts.h"
#include "velmo/api/users.h"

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

Result<std::string> serviceAccountUUID(velmo::API& api, std::string_view query, std::string_view type) {
  if (text::Contains(query, '@')) {
    const std::optional<model::PartialUser> user = QX_TRY(api.Users().GetByEmail(query));
    if (!user) return notAServiceAccount(query);
    return user->UUID;
  }
  if (uuid::IsUpperShort(query)) return std::string(query);

  std::vector<ServiceAccountPartialUser> candidates = QX_TRY(api.ServiceAccounts().GetAll());
  std::erase_if(candidates, [&](const ServiceAccountPartialUser& candidate) {
    return candidate.ServiceAccountType != type || !text::EqualFold(candidate.Name, query);
  });
  if (candidates.empty()) return notAServiceAccount(query);
  if (candidates.size() > 1) return multipleServiceAccountsMatch(candidates, query);
  return candidates[0].UUID;
}

}  // namespace

Result<model::ServiceAccountUser> ServiceAccountFromQuery(velmo::API& api, std::string_view query,
                                                          std::string_view type,
                                                          const std::vector<model::SAUserAttribute>& attributes) {
  query = text::TrimSpace(query);
  const std::string uuid = QX_TRY(serviceAccountUUID(api, query, type));
  model::ServiceAccountUser account = QX_TRY(api.ServiceAccounts().GetByUUID(uuid, attributes));
  if (account.State == model::user_state::kDeleted) return notAServiceAccount(query);
  return account;
}

Result<std::vector<ServiceAccountPartialUser>> ConnectFromQuery(velmo::API& api, std::string_view query) {
  std::vector<ServiceAccountPartialUser> servers = QX_TRY(api.ServiceAccounts().GetAll());
  std::erase_if(servers, [&](const ServiceAccountPartialUser& server) {
    const bool matches = query.empty() || query == (uuid::IsUpperShort(query) ? server.UUID : server.Name);
    return server.ServiceAccountType != model::service_account_type::kConnect || !matches;
  });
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
    for (const model::ServiceAccountToken& token : listed->Tokens) {
      if (tokenQuery.empty() || tokenQuery == (uuid::IsShort(tokenQuery) ? token.TokenInfo.ID : token.Name)) {
        found.push_back({token, server.UUID});
      }
    }
  }
  return found;
}

}  // namespace qx::search
