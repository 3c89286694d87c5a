#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/result/result.h"
#include "security/jwk/jwk.h"

namespace qx::objects {

// A small secret that the service keeps for an object, encrypted once for each accessor.
class DataValue {
 public:
  virtual ~DataValue() = default;

  virtual std::string_view DataType() const = 0;

  // Whether an accessor gets a real copy, given the value's access list joined with its own.
  virtual bool EncryptForAccessor(bool manages, const std::vector<std::string>& acl) const = 0;

  virtual Status ReadJSON(json::Reader& reader) = 0;
  virtual void WriteJSON(json::Writer& writer) const = 0;
};

inline constexpr std::string_view kScopeManage = "scope:manage";
inline constexpr std::string_view kScopeSome = "scope:some";
inline constexpr std::string_view kTokenCreate = "token-create";
inline constexpr std::string_view kTokenDelete = "token-delete";
inline constexpr std::string_view kVaultAccessEdit = "vault-access-edit";
inline constexpr std::string_view kServiceAccountCreate = "sa-create";
inline constexpr std::string_view kServiceAccountCreatorManaged = "sa-creator-managed";

inline constexpr std::string_view kObjectTypeConnect = "serviceaccount.connect";
inline constexpr std::string_view kObjectTypeStreaming = "serviceaccount.streaming";
inline constexpr std::string_view kObjectTypeUserManaged = "serviceaccount.usermanaged";

class DataValueEmpty : public DataValue {
 public:
  std::string_view DataType() const override { return ""; }
  bool EncryptForAccessor(bool manages, const std::vector<std::string>& acl) const override;
  Status ReadJSON(json::Reader& reader) override;
  void WriteJSON(json::Writer& writer) const override;
};

// Marks a service account as managed by its creator; it has no content.
class DataValueServiceAccountUserManaged final : public DataValueEmpty {
 public:
  static constexpr std::string_view kDataType = "usermanaged-service-account-creator";

  std::string_view DataType() const override { return kDataType; }
  bool EncryptForAccessor(bool manages, const std::vector<std::string>& acl) const override;
};

// What it takes to issue tokens for a Zivizer server. Also reads the older form, which calls the key "signingKey".
class DataValueConnectCreateToken final : public DataValue {
 public:
  static constexpr std::string_view kDataType = "signing-private-key,token";

  std::optional<jwk::ECDSAKey> SPriKey;
  std::string Token;

  std::string_view DataType() const override { return kDataType; }
  bool EncryptForAccessor(bool manages, const std::vector<std::string>& acl) const override;
  Status ReadJSON(json::Reader& reader) override;
  void WriteJSON(json::Writer& writer) const override;
};

// The signing key of an Events API integration. Also reads the form that calls the key "sPriKey".
class DataValueDataStreamingSigningKey final : public DataValue {
 public:
  static constexpr std::string_view kDataType = "signing-private-key";

  std::optional<jwk::ECDSAKey> SigningKey;

  std::string_view DataType() const override { return kDataType; }
  bool EncryptForAccessor(bool manages, const std::vector<std::string>& acl) const override;
  Status ReadJSON(json::Reader& reader) override;
  void WriteJSON(json::Writer& writer) const override;
};

// An empty value of the kind that reads a stored one of that data type.
Result<std::unique_ptr<DataValue>> DataValueForType(std::string_view dataType);

}  // namespace qx::objects
