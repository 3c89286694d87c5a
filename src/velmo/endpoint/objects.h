/*
 * Declares the requests for object data and for the access that accessors have to it. Many
 * parameters are neighbouring string views, so their order is all that tells them apart.
 */
#pragma once

#include <string_view>
#include <vector>

#include "velmo/endpoint/endpoint.h"

namespace qx::model {
// Enough for the reference parameters below; callers that build these records include
// records/model/object_data.h.
struct ObjectDataAccessDeprecated;
struct ObjectDataTransition;
}  // namespace qx::model

// The secrets of integrations, kept by object type.
namespace qx::endpoint {

Endpoint GetUserCombinedObjectDataAccess(std::string_view objectType);
// accessorUUID matters only when scope is "scope:some"; with another scope it does not reach the
// request.
Endpoint GetObjectDataAccessPreflight(std::string_view objectType, std::string_view scope,
                                      std::string_view accessorUUID);
Endpoint CreateObjectDataAccess(const model::ObjectDataAccessDeprecated& access,
                                const std::vector<model::ObjectDataTransition>& data);
Endpoint DeleteObjectDataAccessForAccessor(std::string_view objectType, std::string_view accessorType,
                                           std::string_view accessorUUID);
Endpoint GetObjectDataPreflight(std::string_view objectType);
Endpoint CreateObjectData(std::string_view objectType, std::string_view objectUUID,
                          const std::vector<model::ObjectDataTransition>& data);
Endpoint AddObjectData(std::string_view objectType, std::string_view objectUUID,
                       const std::vector<model::ObjectDataTransition>& data);
// The arguments follow the path: object type, object, accessor type, accessor.
Endpoint DeleteObjectDataForAccessor(std::string_view objectType, std::string_view objectUUID,
                                     std::string_view accessorType, std::string_view accessorUUID);
Endpoint GetGoogleProvisioningCredentialAccess();

}  // namespace qx::endpoint
