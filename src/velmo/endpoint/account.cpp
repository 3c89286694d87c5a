#include "velmo/endpoint/account.h"

#include "records/model/provisioning.h"
#include "velmo/endpoint/route.h"

namespace qx::endpoint {

Endpoint AccountInfo(const Attributes& attributes) { return Route(kGet, "/api/v3/account").Attrs(attributes); }

Endpoint Overview() { return Route(kGet, "/api/v2/overview"); }

Endpoint AccountKeysets() { return Route(kGet, "/api/v2/account/keysets"); }

Endpoint GetProvisioningAccountDetails(const Attributes& attributes) {
  return Route(kGet, "/api/v1/provision/account").Attrs(attributes);
}

Endpoint GetWorkspaceSettings() { return Route(kGet, "/api/v3/provision/workspace/settings"); }

Endpoint GetWorkspaceSettingsDEPRECATED() { return Route(kGet, "/api/v2/provision/workspace/settings"); }

Endpoint UpdateWorkspaceSettings(const model::ProvisioningWorkspaceSettings& settings) {
  return Route(kPut, "/api/v3/provision/workspace/settings").JSON(settings);
}

Endpoint ImageUpload(std::string image) { return Route(kPost, "/api/v1/image").Bytes(std::move(image)); }

Endpoint NewGetProposedEmailChangesEndpoint() { return Route(kGet, "/api/v1/emailchange/propose"); }

Endpoint Events(int64_t startID, std::string_view direction) {
  return Route(kGet, "/api/v2/auditevents/{}/{}", {startID, direction});
}

Endpoint Templates() { return Route(kGet, "/api/v4/templates"); }

}  // namespace qx::endpoint
