#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "base/time/time.h"
#include "records/local/vault.h"
#include "records/model/account.h"
#include "security/jwt/jwt.h"

// The claims of a Zivizer token. The audience of an Events API token is settings::Domain::EventsAudience.
namespace qx::sajwt {

inline constexpr std::string_view kConnectAudience = "com.torvane.connect";

using jwt::AccountUUIDOption;
using jwt::AudienceOption;
using jwt::FeaturesOption;
using jwt::IssuedAtOption;
using jwt::SubjectOption;

// The vaults that a token is to open, and the rights against which that is checked.
struct Grant {
  std::vector<local::DecryptedVault> Vaults;
  std::vector<model::VaultAccess> UserAccess;     // of the signed-in user
  std::vector<model::VaultAccess> SubjectAccess;  // of the server
  std::map<std::string, uint64_t> Requested;      // by vault ID or exact name; without an entry, all the server has
};

// Claims for the server that is the subject, without an expiry unless an option sets one. Fails for rights that the
// user or the server neither holds nor, as the vault's manager, could take. Another audience gets no vault claims.
Result<jwt::SAJWT> Create(const model::Account& account, std::string_view subject, std::vector<std::string> features,
                          const Grant& grant, const std::vector<jwt::SAJWTOption>& options = {});

}  // namespace qx::sajwt
