#include "velmo/sajwt/sajwt.h"

#include "base/list/list.h"
#include "records/model/permissions.h"

namespace qx::sajwt {
namespace {

uint64_t rightsOn(const std::vector<model::VaultAccess>& entries, std::string_view vaultUUID) {
  uint64_t acl = 0;
  for (const model::VaultAccess& entry : entries) {
    if (entry.VaultUUID == vaultUUID) acl |= entry.ACL;
  }
  return acl;
}

uint64_t requestedFor(const Grant& grant, const local::DecryptedVault& vault) {
  for (const std::string* key : {&vault.UUID, &vault.Attrs.Name}) {
    const auto found = grant.Requested.find(*key);
    if (found != grant.Requested.end() && found->second != 0) return found->second;
  }
  return rightsOn(grant.SubjectAccess, vault.UUID);
}

bool covers(uint64_t held, uint64_t requested) {
  return (held & model::VaultPermissionBits(model::permission::kManageVault)) != 0 || (requested & ~held) == 0;
}

Result<std::vector<jwt::VaultClaim>> generateVaultClaims(std::string_view subject, const Grant& grant) {
  std::vector<jwt::VaultClaim> claims;
  for (const local::DecryptedVault& vault : grant.Vaults) {
    const uint64_t requested = requestedFor(grant, vault);
    if (!covers(rightsOn(grant.UserAccess, vault.UUID), requested)) {
      return Fail("You do not have the requested access to vault '{}'.", vault.Attrs.Name);
    }
    if (requested == 0 || !covers(rightsOn(grant.SubjectAccess, vault.UUID), requested)) {
      return Fail(
          "The Zivizer server doesn't have access to vault '{}'. To grant it access, use `qx connect vault grant "
          "--server {} --vault {}`, then try to issue the token again.",
          vault.Attrs.Name, subject, vault.UUID);
    }
    claims.push_back({vault.UUID, requested});
  }
  return claims;
}

}  // namespace

Result<jwt::SAJWT> Create(const model::Account& account, std::string_view subject, std::vector<std::string> features,
                          const Grant& grant, const std::vector<jwt::SAJWTOption>& options) {
  std::vector all = {AccountUUIDOption(account.UUID), SubjectOption(std::string(subject)),
                     IssuedAtOption(time::Time::Now()), AudienceOption({std::string(kConnectAudience)}),
                     FeaturesOption(true, std::move(features))};
  all.insert(all.end(), options.begin(), options.end());
  jwt::SAJWT claims = jwt::NewSAJWT(all);
  if (list::Contains(claims.Audience, kConnectAudience)) {
    claims.AddVaults(QX_TRY(generateVaultClaims(subject, grant), "can't grant access to the vault"));
  }
  return claims;
}

}  // namespace qx::sajwt
