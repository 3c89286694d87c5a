/*
 * Reads and changes the account's own data through client_. Most methods send one route and return
 * its reply. GetInfo and Overview also note what the reply shows, and the provisioning and image
 * calls bind the route themselves because they need a special way of sending.
 */
#include "velmo/api/account.h"

#include <algorithm>

#include "records/seen/seen.h"
#include "velmo/api/client.h"
#include "velmo/endpoint/account.h"

namespace qx::api {
namespace {

// Provisioning acts on these lists, so they must not come from a replica that lags.
bool needsPrimary(model::ProvisionAttribute attribute) {
  return attribute == "prov-groups" || attribute == "prov-memberships";
}

}  // namespace

AccountAPI& Hub::Account() { return resource<AccountAPI>(); }

Result<model::Account> AccountAPI::GetInfo(const std::vector<model::AccountAttribute>& attributes) const {
  model::Account account = QX_TRY(client_.Send<model::Account>(endpoint::AccountInfo(attributes)));
  // Without groups or a signed-in user there are no versions to note, so the hub need not be told.
  if (account.Groups.empty() && !account.Me) return account;
  for (const model::Group& group : account.Groups) seen::Note(seen::Kind::kGroup, group.UUID, group.AttrVersion);
  if (account.Me) seen::Note(seen::Kind::kUser, account.Me->UUID, account.Me->AttrVersion);
  // Told once, after all the versions have been noted, and not once for each group.
  hub_.TellKnown();
  return account;
}

Result<model::AccountOverview> AccountAPI::Overview() const {
  // Any freshness will do here, so this read may be answered by a replica. The reply is noted only
  // once it has arrived whole.
  auto overview = QX_TRY(client_.Read<model::AccountOverview>(endpoint::Overview(), request::Freshness::Any()));
  request::NoteOverview(overview);
  return overview;
}

Result<std::vector<model::EmailChange>> AccountAPI::GetAccountProposedEmailChanges() const {
  return client_.Send<std::vector<model::EmailChange>>(endpoint::NewGetProposedEmailChangesEndpoint());
}

Result<model::ProvisioningAccountDetails> AccountAPI::GetProvisioningAccountDetails(
    const std::vector<model::ProvisionAttribute>& attributes) const {
  http::Headers headers;
  // One attribute that needs the primary is enough to leave the header out for the whole request:
  // "prov-groups" beside others sends none. An empty list sets it, as none_of is true for an empty
  // range.
  if (std::none_of(attributes.begin(), attributes.end(), needsPrimary)) {
    headers.Set(request::kDataConsistencyHeader, request::kEventualConsistency);
  }
  // Send takes no headers, so the route is bound and sent by hand.
  request::Request call = QX_TRY(client_.Bind(endpoint::GetProvisioningAccountDetails(attributes)));
  model::ProvisioningAccountDetails details;
  QX_TRY(call.DoEncryptedWithHeaders(&details, headers));
  return details;
}

Result<std::optional<model::Group>> AccountAPI::GetTeamGroup() const {
  // Asks for the details alone, and the consistency header follows from that attribute as for any
  // other caller. The result is empty when the reply names no such group.
  return QX_TRY(GetProvisioningAccountDetails({model::provision_attr::kDetails})).TeamMembersGroup;
}

Result<model::ProvisioningWorkspaceSettings> AccountAPI::GetProvisioningWorkspaceSettings() const {
  return client_.Send<model::ProvisioningWorkspaceSettings>(endpoint::GetWorkspaceSettings());
}

Result<model::ProvisioningWorkspaceSettingsDEPRECATED> AccountAPI::GetProvisioningWorkspaceSettingsDEPRECATED() const {
  return client_.Send<model::ProvisioningWorkspaceSettingsDEPRECATED>(endpoint::GetWorkspaceSettingsDEPRECATED());
}

Status AccountAPI::UpdateProvisioningWorkspaceSettings(const model::ProvisioningWorkspaceSettings& settings) const {
  // Without a template argument Send drops the reply, so only success or failure comes back.
  return client_.Send(endpoint::UpdateWorkspaceSettings(settings));
}

Result<std::string> AccountAPI::UploadUnencryptedImage(std::string image) const {
  // The image goes out through DoImageUpload and not through the sealed Send. It is moved along
  // the way, which spares a copy of its bytes.
  return QX_TRY(client_.Bind(endpoint::ImageUpload(std::move(image)))).DoImageUpload();
}

}  // namespace qx::api
