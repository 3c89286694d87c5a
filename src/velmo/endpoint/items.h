/*
 * Declares the requests for items, their shares and their files. Vault IDs come before item IDs,
 * and item IDs before file IDs, in each function that takes more than one of them.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/endpoint/endpoint.h"

namespace qx::model {
// A vector of VaultItem can be named by reference while the type is incomplete, but callers that
// build one need records/model/item.h.
struct ItemShareRequest;
struct ItemUsage;
struct VaultItem;
}  // namespace qx::model

// Items, their files and their share links.
namespace qx::endpoint {

Endpoint VaultItem(std::string_view vaultUUID, std::string_view itemUUID);
Endpoint VaultItemOverviews(std::string_view vaultUUID);
Endpoint VaultContentUpdates(std::string_view vaultUUID, uint32_t contentVersion);
Endpoint GetBatchFromVault(std::string_view vaultUUID, const std::vector<std::string>& itemUUIDs);
Endpoint UpdateVaultItems(std::string_view vaultUUID, uint32_t contentVersion,
                          const std::vector<model::VaultItem>& items);
Endpoint ShareItemPreflight(std::string_view vaultUUID, std::string_view itemUUID);
Endpoint ShareItem(const model::ItemShareRequest& request);
Endpoint UpdateVaultItemUsage(const std::vector<model::ItemUsage>& reports);
Endpoint FileDownloadV1(std::string_view fileID);
Endpoint FileDownloadV2(std::string_view vaultUUID, std::string_view itemUUID, std::string_view fileID);
Endpoint FileUpload(std::string content);

}  // namespace qx::endpoint
