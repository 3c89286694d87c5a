#include "secrets/client/parameter.h"

#include "base/text/unicode.h"
#include "security/sshgen/sshgen.h"
#include "security/totp/totp.h"

namespace qx::client::internal {
namespace {

using output::QueryParameter;

Error unknownValue(const QueryParameter& parameter, std::string_view supported) {
  return Fail("unknown query parameter value '{}' for key '{}'. Supported values for this key are: {}", parameter.Value,
              parameter.Key, supported);
}

Result<std::string> oneTimeCode(const FieldFacts& field) {
  if (!field.IsOTP || field.Value.empty()) {
    return Fail("cannot generate a TOTP code from empty fields or fields of type different than OTP");
  }
  return totp::GenerateTOTP(field.Value);
}

Result<std::string> attribute(const FieldFacts& field, const QueryParameter& parameter) {
  const std::string name = text::ToLower(parameter.Value);
  if (name == "value") return std::string(field.Value);
  if (name == "type") return std::string(field.Type);
  if (name == "title" || name == "label" || name == "name") return std::string(field.Title);
  if (name == "id" || name == "uuid") return std::string(field.ID);
  if (name == "purpose" || name == "designation") return std::string(field.Purpose);
  if (name == "otp" || name == "totp") return oneTimeCode(field);
  return unknownValue(parameter, "value, type, title, id, designation, otp");
}

Result<std::string> sshFormat(const FieldFacts& field, const QueryParameter& parameter) {
  if (!field.IsSSHKey) return Fail("the `ssh-format` query parameter can only be used on SSH private key fields");
  const std::string format = text::ToLower(parameter.Value);
  if (format != "openssh" && format != "open-ssh") return unknownValue(parameter, "openssh");
  return sshgen::GetOpenSSHPrivateKey(field.Value, field.ItemID);
}

}  // namespace

Result<const QueryParameter*> ParameterOf(const output::SecretReference& reference) {
  if (reference.Parameters.size() > 1) return Fail("secret references currently support at most one query parameter");
  return reference.Parameters.empty() ? nullptr : &reference.Parameters[0];
}

bool IsAttributeKey(std::string_view key) { return key == "attribute" || key == "attr"; }

Error UnknownKey(std::string_view key) { return Fail("unknown query parameter key: '{}'", key); }

Result<std::string> Select(const FieldFacts& field, const QueryParameter& parameter) {
  if (IsAttributeKey(parameter.Key)) return attribute(field, parameter);
  if (parameter.Key == kSSHFormatKey) return sshFormat(field, parameter);
  return UnknownKey(parameter.Key);
}

Result<std::string> Select(const FileFacts& file, const QueryParameter& parameter) {
  if (!IsAttributeKey(parameter.Key)) return UnknownKey(parameter.Key);
  const std::string name = text::ToLower(parameter.Value);
  if (name == "content") return file.Content();
  if (name == "name") return std::string(file.Name);
  if (name == "size") return std::to_string(file.Size);
  if (name == "type") return "file";
  if (name == "id" || name == "uuid") return std::string(file.ID);
  return unknownValue(parameter, "content, size, id, name, type");
}

}  // namespace qx::client::internal
