/*
 * Declares the functions that describe account requests; calling one only returns an Endpoint,
 * which has to be bound with Request or RequestWithoutMAC before it can be sent.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "velmo/endpoint/endpoint.h"

namespace qx::model {
// A reference parameter needs no full type; a caller that fills in the settings includes
// records/model/provisioning.h itself.
struct ProvisioningWorkspaceSettings;
}

// The account, its audit events and its templates.
namespace qx::endpoint {

Endpoint AccountInfo(const Attributes& attributes = {});
Endpoint Overview();
Endpoint AccountKeysets();
Endpoint GetProvisioningAccountDetails(const Attributes& attributes = {});
Endpoint GetWorkspaceSettings();
Endpoint GetWorkspaceSettingsDEPRECATED();
Endpoint UpdateWorkspaceSettings(const model::ProvisioningWorkspaceSettings& settings);
Endpoint ImageUpload(std::string image);
Endpoint NewGetProposedEmailChangesEndpoint();
Endpoint Events(int64_t startID, std::string_view direction);
Endpoint Templates();

}  // namespace qx::endpoint
