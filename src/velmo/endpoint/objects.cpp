/*
 * Builds the requests that read, grant and remove access to object data, and that create or extend
 * the data itself. The object type is part of the path in all but the credential access route,
 * which is fixed. The replies are account-wide, preflight or not read, so Asks gets Nothing with
 * one of these reasons throughout.
 */
#include "velmo/endpoint/objects.h"

#include "records/model/object_data.h"
#include "velmo/endpoint/route.h"

namespace qx::endpoint {

Endpoint GetUserCombinedObjectDataAccess(std::string_view objectType) {
  return Route(kGet, "/api/v1/objects/{}/access/combined", {objectType})
      .Asks(request::Asked::Nothing(unchecked::kAccountWide));
}

Endpoint GetObjectDataAccessPreflight(std::string_view objectType, std::string_view scope,
                                      std::string_view accessorUUID) {
  // The route is kept in a variable because only one scope adds a query; it is then moved on into
  // the chain that finishes it.
  Route route(kGet, "/api/v1/objects/{}/access/preflight/{}", {objectType, scope});
  // The comparison is exact. For any other scope accessorUUID is dropped without notice; for
  // "scope:some" the parameter is sent even when the ID is empty.
  if (scope != "scope:some") return std::move(route).Asks(request::Asked::Nothing(unchecked::kPreflight));
  return std::move(route)
      .QueryEvenIfEmpty("accessoruuid", accessorUUID)
      .Asks(request::Asked::Nothing(unchecked::kPreflight));
}

Endpoint CreateObjectDataAccess(const model::ObjectDataAccessDeprecated& access,
                                const std::vector<model::ObjectDataTransition>& data) {
  // The object type for the path comes from the access record, which is also sent in the body, so
  // the two cannot disagree.
  return Route(kPost, "/api/v1/objects/{}/access", {access.ObjectType})
      .JSON(model::CreateObjectDataAccessRequestDeprecated{access, data})
      .Asks(request::Asked::Nothing(unchecked::kNotRead));
}

Endpoint DeleteObjectDataAccessForAccessor(std::string_view objectType, std::string_view accessorType,
                                           std::string_view accessorUUID) {
  return Route(kDelete, "/api/v1/objects/{}/access/{}/{}", {objectType, accessorType, accessorUUID})
      .Asks(request::Asked::Nothing(unchecked::kNotRead));
}

Endpoint GetObjectDataPreflight(std::string_view objectType) {
  return Route(kGet, "/api/v2/objects/{}/preflight", {objectType}).Asks(request::Asked::Nothing(unchecked::kPreflight));
}

// Shares its path with AddObjectData: POST creates and PATCH adds. The object's ID is in the body,
// not in the path.
Endpoint CreateObjectData(std::string_view objectType, std::string_view objectUUID,
                          const std::vector<model::ObjectDataTransition>& data) {
  return Route(kPost, "/api/v1/objects/{}", {objectType})
      .JSON(model::CreateObjectDataRequestDeprecated{std::string(objectUUID), data})
      .Asks(request::Asked::Nothing(unchecked::kNotRead));
}

Endpoint AddObjectData(std::string_view objectType, std::string_view objectUUID,
                       const std::vector<model::ObjectDataTransition>& data) {
  return Route(kPatch, "/api/v1/objects/{}", {objectType})
      .JSON(model::AddObjectDataRequestDeprecated{std::string(objectUUID), data})
      .Asks(request::Asked::Nothing(unchecked::kNotRead));
}

// Narrower than DeleteObjectDataAccessForAccessor: the path also names one object, between the
// type and the accessor.
Endpoint DeleteObjectDataForAccessor(std::string_view objectType, std::string_view objectUUID,
                                     std::string_view accessorType, std::string_view accessorUUID) {
  return Route(kDelete, "/api/v1/objects/{}/{}/{}/{}", {objectType, objectUUID, accessorType, accessorUUID})
      .Asks(request::Asked::Nothing(unchecked::kNotRead));
}

Endpoint GetGoogleProvisioningCredentialAccess() {
  return Route(kGet, "/api/v1/hp/credential/access").Asks(request::Asked::Nothing(unchecked::kAccountWide));
}

}  // namespace qx::endpoint
