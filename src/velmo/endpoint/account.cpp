/*
 * Builds the requests for account-wide data: a Route takes method and path, then optional
 * attributes or a body, and Asks completes it into an Endpoint. Nothing is sent here; a caller
 * binds the result to a server and session later. Each route asks for Nothing with a reason,
 * because none of these replies can be held against an object named in the request.
 */
#include "velmo/endpoint/account.h"

#include "records/model/provisioning.h"
#include "velmo/endpoint/route.h"

namespace qx::endpoint {

Endpoint AccountInfo(const Attributes& attributes) {
  return Route(kGet, "/api/v3/account").Attrs(attributes).Asks(request::Asked::Nothing(unchecked::kAccountWide));
}

Endpoint Overview() { return Route(kGet, "/api/v2/overview").Asks(request::Asked::Nothing(unchecked::kAccountWide)); }

Endpoint AccountKeysets() {
  return Route(kGet, "/api/v2/account/keysets").Asks(request::Asked::Nothing(unchecked::kAccountWide));
}

Endpoint GetProvisioningAccountDetails(const Attributes& attributes) {
  return Route(kGet, "/api/v1/provision/account")
      .Attrs(attributes)
      .Asks(request::Asked::Nothing(unchecked::kAccountWide));
}

Endpoint GetWorkspaceSettings() {
  return Route(kGet, "/api/v3/provision/workspace/settings").Asks(request::Asked::Nothing(unchecked::kAccountWide));
}

Endpoint GetWorkspaceSettingsDEPRECATED() {
  return Route(kGet, "/api/v2/provision/workspace/settings").Asks(request::Asked::Nothing(unchecked::kAccountWide));
}

// Writes through the same v3 path that GetWorkspaceSettings reads; the v2 route is for reading
// only.
Endpoint UpdateWorkspaceSettings(const model::ProvisioningWorkspaceSettings& settings) {
  return Route(kPut, "/api/v3/provision/workspace/settings")
      .JSON(settings)
      .Asks(request::Asked::Nothing(unchecked::kNotRead));
}

// The image is moved into the body as raw bytes, not wrapped in JSON.
Endpoint ImageUpload(std::string image) {
  return Route(kPost, "/api/v1/image")
      .Bytes(std::move(image))
      .Asks(request::Asked::Nothing("the address that the service gives the image"));
}

Endpoint NewGetProposedEmailChangesEndpoint() {
  return Route(kGet, "/api/v1/emailchange/propose").Asks(request::Asked::Nothing(unchecked::kAccountWide));
}

// The arguments fill the placeholders in order, so a startID of 42 ends the path in /42/ followed
// by the direction.
Endpoint Events(int64_t startID, std::string_view direction) {
  return Route(kGet, "/api/v2/auditevents/{}/{}", {startID, direction})
      .Asks(request::Asked::Nothing("events by the service's own IDs, none of which the request names"));
}

Endpoint Templates() { return Route(kGet, "/api/v4/templates").Asks(request::Asked::Nothing(unchecked::kAccountWide)); }

}  // namespace qx::endpoint
