#pragma once

#include <string>
#include <string_view>

#include "records/local/item.h"
#include "terminal/output/item.h"

namespace qx::local {
struct DecryptedVault;
}

// From the decrypted item to the item that users see, and back.
namespace qx::output {

PartialItem PartialItemFromLocal(const local::DecryptedVaultItem& item);

// With tags, URLs and sections sorted. A one-time code that cannot be made is reported on standard error and left out.
Item ItemFromLocal(const local::DecryptedVaultItem& item);

// ItemFromLocal for a new item, which does not know its vault's name yet.
Item PrepareOutputItem(const local::DecryptedVaultItem& item, const local::DecryptedVault& vault);

ItemField ItemFieldFromCoreField(const decryptedvaultitem::ItemField& field);

// A new item from a template. The template gets the new item ID, the IDs that it lacked, and the current time.
Result<local::DecryptedVaultItem> FullLocalFromItem(Item& item);

// The item that a template describes; its fields get the IDs that they lacked. Of an existing item, what a template
// cannot hold is kept: files, password history, unknown keys, and the stored form of whatever is unchanged.
Result<local::DecryptedVaultItem> LocalFromItem(Item& item, const local::DecryptedVaultItem* existing);

// A date becomes Unix seconds and a month YYYYMM; any other value stays as it is.
Result<std::string> ValidateAndSanitizeFieldValue(std::string_view value, decryptedvaultitem::FieldType type);

// A sanitized value as a field of that type stores it: a number for dates and months, else the text.
Result<json::Value> TypedFieldValue(std::string_view value, decryptedvaultitem::FieldType type);

}  // namespace qx::output
