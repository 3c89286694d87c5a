/*
 * Declares the operations that resolve secret references, the details of a resolved one, and the
 * tagged error that a batch can hold for a reference.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peers/sdk/client.h"
#include "peers/sdk/tagged.h"

namespace qx::sdk {

struct ResolvedReference {
  std::string Secret;
  std::string ItemID;
  std::string VaultID;

  static void Describe(auto& self, auto& field) {
    field("secret", self.Secret);
    field("itemId", self.ItemID);
    field("vaultId", self.VaultID);
  }
};

struct ResolveReferenceError : Tagged {
  // Empty for any other tag, so at most one of these two accessors has a value.
  std::optional<std::string> Parsing() const { return content<std::string>("parsing"); }
  std::optional<std::string> UnableToGenerateTOTPCode() const {
    return content<std::string>("unableToGenerateTotpCode");
  }

  Status ReadJSON(json::Reader& reader);
  // Names no tags without content, because write goes by whether Content is empty.
  void WriteJSON(json::Writer& writer) const { write(writer, {"type", "message"}); }
};

using ResolveAllResponse = Batch<std::map<std::string, Response<ResolvedReference, ResolveReferenceError>>>;

class SecretsAPI : public Operations {
 public:
  using Operations::Operations;

  Result<std::string> Resolve(std::string_view secretReference) const;
  Result<ResolveAllResponse> ResolveAll(const std::vector<std::string>& secretReferences) const;
};

}  // namespace qx::sdk
