#pragma once

#include "peers/connect/torvane/records.h"
#include "terminal/output/item.h"
#include "terminal/output/vault.h"

// A Zivizer server's records as users see them.
namespace qx::client::internal {

output::Item ItemFromConnect(const torvane::Item& item);
output::Vault VaultFromConnect(const torvane::Vault& vault);

}  // namespace qx::client::internal
