#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/model/account.h"
#include "records/model/attributes.h"
#include "records/model/overview.h"
#include "records/model/provisioning.h"
#include "velmo/api/hub.h"

namespace qx::api {

// For a reply that lacks the "me" that was asked for.
inline constexpr Sentinel ErrNoSignedInUser{"the account's record lacks the signed-in user"};

class AccountAPI final : public Resource {
 public:
  using Resource::Resource;

  // The reply shows no version of its own. The versions of the groups and of the signed-in user that it lists count
  // as seen (records/seen), and hold their records later; a lookup by name holds what it finds to the name.
  Result<model::Account> GetInfo(const std::vector<model::AccountAttribute>& attributes = {}) const;
  Result<model::AccountOverview> Overview() const;
  Result<std::vector<model::EmailChange>> GetAccountProposedEmailChanges() const;

  // A refused session is not renewed for these two.
  Result<model::ProvisioningAccountDetails> GetProvisioningAccountDetails(
      const std::vector<model::ProvisionAttribute>& attributes) const;
  Result<std::optional<model::Group>> GetTeamGroup() const;

  Result<model::ProvisioningWorkspaceSettings> GetProvisioningWorkspaceSettings() const;
  Result<model::ProvisioningWorkspaceSettingsDEPRECATED> GetProvisioningWorkspaceSettingsDEPRECATED() const;
  Status UpdateProvisioningWorkspaceSettings(const model::ProvisioningWorkspaceSettings& settings) const;

  // Gives the reply as it came: the name under which the service keeps the image.
  Result<std::string> UploadUnencryptedImage(std::string image) const;
};

}  // namespace qx::api
