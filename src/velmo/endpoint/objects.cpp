#include "velmo/endpoint/objects.h"

#include "records/model/object_data.h"
#include "velmo/endpoint/route.h"

namespace qx::endpoint {

Endpoint GetUserCombinedObjectDataAccess(std::string_view objectType) {
  return Route(kGet, "/api/v1/objects/{}/access/combined", {objectType});
}

Endpoint GetObjectDataAccessPreflight(std::string_view objectType, std::string_view scope,
                                      std::string_view accessorUUID) {
  Route route(kGet, "/api/v1/objects/{}/access/preflight/{}", {objectType, scope});
  if (scope != "scope:some") return route;
  return std::move(route).QueryEvenIfEmpty("accessoruuid", accessorUUID);
}

Endpoint CreateObjectDataAccess(const model::ObjectDataAccessDeprecated& access,
                                const std::vector<model::ObjectDataTransition>& data) {
  return Route(kPost, "/api/v1/objects/{}/access", {access.ObjectType})
      .JSON(model::CreateObjectDataAccessRequestDeprecated{access, data});
}

Endpoint DeleteObjectDataAccessForAccessor(std::string_view objectType, std::string_view accessorType,
                                           std::string_view accessorUUID) {
  return Route(kDelete, "/api/v1/objects/{}/access/{}/{}", {objectType, accessorType, accessorUUID});
}

Endpoint GetObjectDataPreflight(std::string_view objectType) {
  return Route(kGet, "/api/v2/objects/{}/preflight", {objectType});
}

Endpoint CreateObjectData(std::string_view objectType, std::string_view objectUUID,
                          const std::vector<model::ObjectDataTransition>& data) {
  return Route(kPost, "/api/v1/objects/{}", {objectType})
      .JSON(model::CreateObjectDataRequestDeprecated{std::string(objectUUID), data});
}

Endpoint AddObjectData(std::string_view objectType, std::string_view objectUUID,
                       const std::vector<model::ObjectDataTransition>& data) {
  return Route(kPatch, "/api/v1/objects/{}", {objectType})
      .JSON(model::AddObjectDataRequestDeprecated{std::string(objectUUID), data});
}

Endpoint DeleteObjectDataForAccessor(std::string_view objectType, std::string_view objectUUID,
                                     std::string_view accessorType, std::string_view accessorUUID) {
  return Route(kDelete, "/api/v1/objects/{}/{}/{}/{}", {objectType, objectUUID, accessorType, accessorUUID});
}

Endpoint GetGoogleProvisioningCredentialAccess() { return Route(kGet, "/api/v1/hp/credential/access"); }

}  // namespace qx::endpoint
