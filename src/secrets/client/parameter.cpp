#include "secrets/client/parameter.h"

#include "base/json/record.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "security/sshgen/sshgen.h"
#include "security/totp/totp.h"

namespace qx::client::internal {
namespace {

using output::QueryParameter;

Attributes only(std::string_view name, std::string_view text) { return {{std::string(name), std::string(text)}}; }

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

Result<Attributes> attribute(const FieldFacts& field, const QueryParameter& parameter) {
  const std::string name = text::ToLower(parameter.Value);
  if (name == "value") return only("value", field.Value);
  if (name == "type") return only("type", field.Type);
  if (name == "title" || name == "label" || name == "name") return only("title", field.Title);
  if (name == "id" || name == "uuid") return only("id", field.ID);
  if (name == "purpose" || name == "designation") return only("purpose", field.Purpose);
  if (name == "otp" || name == "totp") return only("totp", QX_TRY(oneTimeCode(field)));
  return unknownValue(parameter, "value, type, title, id, designation, otp");
}

Result<Attributes> attribute(const FileFacts& file, const QueryParameter& parameter) {
  const std::string name = text::ToLower(parameter.Value);
  if (name == "content") return only("content", QX_TRY(file.Content()));
  if (name == "name") return only("name", file.Name);
  if (name == "size") return only("size", std::to_string(file.Size));
  if (name == "type") return only("type", "file");
  if (name == "id" || name == "uuid") return only("id", file.ID);
  return unknownValue(parameter, "content, size, id, name, type");
}

Result<Attributes> sshFormat(const FieldFacts& field, const QueryParameter& parameter) {
  if (!field.IsSSHKey) return Fail("the `ssh-format` query parameter can only be used on SSH private key fields");
  const std::string format = text::ToLower(parameter.Value);
  if (format != "openssh" && format != "open-ssh") return unknownValue(parameter, "openssh");
  return only("value", QX_TRY(sshgen::GetOpenSSHPrivateKey(field.Value, field.ItemID)));
}

}  // namespace

Result<const QueryParameter*> ParameterOf(const output::SecretReference& reference) {
  if (reference.Parameters.size() > 1) return Fail("secret references currently support at most one query parameter");
  return reference.Parameters.empty() ? nullptr : &reference.Parameters[0];
}

bool IsAttributeKey(std::string_view key) { return key == "attribute" || key == "attr"; }

Error UnknownKey(std::string_view key) { return Fail("unknown query parameter key: '{}'", key); }

Result<std::string> FormatCompliantAttributes(const Attributes& attributes, std::string_view format) {
  if (format == "json") return json::Encode(attributes);
  if (format != "csv") return Fail("format has to be either 'json' or 'csv'");
  std::vector<std::string_view> texts;
  for (const auto& [name, text] : attributes) texts.push_back(text);
  return text::Join(texts, ",");
}

Result<std::string> Select(const FieldFacts& field, const QueryParameter& parameter) {
  if (parameter.Key == kSSHFormatKey) return FormatCompliantAttributes(QX_TRY(sshFormat(field, parameter)), "csv");
  if (!IsAttributeKey(parameter.Key)) return UnknownKey(parameter.Key);
  return FormatCompliantAttributes(QX_TRY(attribute(field, parameter)), "csv");
}

Result<std::string> Select(const FileFacts& file, const QueryParameter& parameter) {
  if (!IsAttributeKey(parameter.Key)) return UnknownKey(parameter.Key);
  return FormatCompliantAttributes(QX_TRY(attribute(file, parameter)), "csv");
}

}  // namespace qx::client::internal
