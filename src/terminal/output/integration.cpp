#include "terminal/output/integration.h"

#include "records/model/service_account.h"
#include "terminal/output/letters.h"
#include "terminal/output/user.h"
#include "terminal/output/vault.h"

namespace qx::output {
namespace {

constexpr LetterWord kTokenStates[] = {{"A", "ACTIVE"}, {"R", "REVOKED"}};

}  // namespace

Human RateLimit::HumanReadable(TimeFormatter) const {
  const time::Time now = time::Time::Now();
  return Human::Labelled({{"Type", Type},
                          {"Action", Action},
                          {"Limit", Limit},
                          {"Used", Used},
                          {"Remaining", Remaining},
                          {"Reset", Reset == 0 ? "N/A" : RelativeTime(now + std::chrono::seconds(Reset), now)}});
}

Human PartialConnectServer::HumanReadable(TimeFormatter) const {
  return Human::Row({{"ID", ID}, {"Name", Name}, {"State", State}});
}

Human ConnectServer::HumanReadable(TimeFormatter formatTime) const {
  return Human::Labelled({{"ID", ID},
                          {"Name", Name},
                          {"State", State},
                          {"Created", formatTime(CreatedAt)},
                          {"Creator ID", CreatorID},
                          {"Tokens Version", TokensVersion}});
}

Human PartialConnectToken::HumanReadable(TimeFormatter formatTime) const {
  return Human::Row({{"ID", ID},
                     {"Name", Name},
                     {"State", State},
                     {"Integration ID", IntegrationID},
                     {"Expires At", ExpiresAt ? formatTime(*ExpiresAt) : "never"}});
}

RateLimit RateLimitFromModel(const model::RateLimit& limit) {
  return {limit.Type, limit.Action, limit.Limit, limit.Used, limit.Remaining, limit.Reset};
}

PartialConnectServer PartialConnectServerFromServiceAccount(const model::ServiceAccountPartialUser& server) {
  return {.ID = server.UUID,
          .Name = server.Name,
          .State = UserStateFromModel(server.State),
          .CreatedAt = server.CreatedAt,
          .CreatorID = server.CreatorUUID,
          .TokensVersion = server.TokensVersion};
}

ConnectServer ConnectServerFromServiceAccount(const model::ServiceAccountPartialUser& server) {
  return {PartialConnectServerFromServiceAccount(server)};
}

PartialConnectToken PartialConnectTokenFromLookup(std::string_view accountType, const TokenLookup& token) {
  std::vector<ConnectVault> vaults;
  for (const model::VaultClaim& claim : token.TokenInfo.Vaults) {
    vaults.push_back({claim.UUID, ACLToPermissionList(claim.ACL, accountType)});
  }
  return {.ID = token.TokenInfo.ID,
          .Name = token.Name,
          .State = WordFor(token.State, kTokenStates, ""),
          .Issuer = token.TokenInfo.Issuer,
          .Audience = token.TokenInfo.Audience,
          .Features = token.TokenInfo.Features,
          .Vaults = std::move(vaults),
          .CreatedAt = token.CreatedAt,
          .ExpiresAt = token.ExpiresAt,
          .IntegrationID = token.IntegrationUUID};
}

}  // namespace qx::output
