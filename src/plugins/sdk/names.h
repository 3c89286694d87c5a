#pragma once

#include <map>
#include <string>
#include <string_view>

namespace qx::sdk {

using FieldName = std::string;         // as an item's field carries it: "API Key"
using CredentialName = std::string;    // in title case: "Personal Access Token"
using CredentialTypeID = std::string;  // "personal_access_token"

// The values of a credential, under the field names of its type.
using FieldValues = std::map<FieldName, std::string, std::less<>>;

// The snake-case form under which profiles and the registry know a credential type.
CredentialTypeID CredentialID(std::string_view name);

}  // namespace qx::sdk
