/*
 * Sends the two secret operations to the core by name through the client, and reads the tagged
 * error that one reference of a batch can come back with. A failure of the call itself goes out as
 * the Result, while a failure of one reference stays inside the batch's answer.
 */
#include "peers/sdk/secrets.h"

namespace qx::sdk {

// Takes any tag, then checks the two tags whose content must be a string. A wrong type so fails
// here, where the accessors would later show it as no content at all.
Status ResolveReferenceError::ReadJSON(json::Reader& reader) {
  // For these tags a "message" is dropped even when the record has one.
  static constexpr std::string_view kBare[] = {"other",
                                               "itemNotFound",
                                               "tooManyItems",
                                               "fieldNotFound",
                                               "tooManyVaults",
                                               "vaultNotFound",
                                               "noMatchingSections",
                                               "tooManyMatchingFields",
                                               "unsupportedFileFormat",
                                               "sSHKeyMetadataNotFound",
                                               "unableToParsePrivateKey",
                                               "unableToFormatPrivateKeyToOpenSsh",
                                               "incompatibleTOTPQueryParameterField",
                                               "incompatibleSshKeyQueryParameterField"};
  QX_TRY(read(reader, {"type", "message", kBare}));
  QX_TRY(check<std::string>("parsing"));
  return check<std::string>("unableToGenerateTotpCode");
}

SecretsAPI Client::Secrets() const { return SecretsAPI(*this); }

Result<std::string> SecretsAPI::Resolve(std::string_view secretReference) const {
  return client_.Invoke<std::string>("SecretsResolve", {{"secret_reference", secretReference}});
}

Result<ResolveAllResponse> SecretsAPI::ResolveAll(const std::vector<std::string>& secretReferences) const {
  return client_.Invoke<ResolveAllResponse>("SecretsResolveAll",
                                            {{"secret_references", json::ToValue(secretReferences)}});
}

}  // namespace qx::sdk
