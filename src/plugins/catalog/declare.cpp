#include "plugins/catalog/declare.h"

#include "base/json/writer.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "plugins/sdk/provisioning.h"

namespace qx::catalog {

schema::CredentialField Plain(std::string_view name, std::string_view description, const Shape& shape) {
  schema::CredentialField field{.Name = std::string(name), .MarkdownDescription = std::string(description)};
  if (shape.Classes == 0) return field;

  const auto has = [&](unsigned characters) { return (shape.Classes & characters) != 0; };
  field.Composition = {
      .Length = shape.Length,
      .Charset = {has(kUpper), has(kLower), has(kDigits), has(kSymbols), std::string(shape.Specific)},
      .Prefix = std::string(shape.Prefix),
  };
  return field;
}

schema::CredentialField Secret(std::string_view name, std::string_view description, const Shape& shape) {
  schema::CredentialField field = Plain(name, description, shape);
  field.Secret = true;
  return field;
}

schema::CredentialField Optional(std::string_view name, std::string_view description, const Shape& shape) {
  schema::CredentialField field = Plain(name, description, shape);
  field.Optional = true;
  return field;
}

schema::CredentialField OptionalSecret(std::string_view name, std::string_view description, const Shape& shape) {
  schema::CredentialField field = Secret(name, description, shape);
  field.Optional = true;
  return field;
}

schema::CredentialField AlsoCalled(std::initializer_list<std::string_view> names, schema::CredentialField field) {
  field.AlternativeNames.assign(names.begin(), names.end());
  return field;
}

std::vector<schema::CredentialUsage> Uses(std::string_view credential, sdk::ProvisionerPtr provisioner) {
  return {{.Name = std::string(credential), .Provisioner = std::move(provisioner)}};
}

std::vector<schema::CredentialUsage> ProjectCredentials(std::string_view tool, Rule needsAuth) {
  return {{
      .Description = fmt::format("Credentials to use within the {} project", tool),
      .SelectFrom = {{.ID = "project", .IncludeAllCredentials = true, .AllowMultiple = true}},
      .NeedsAuth = std::move(needsAuth),
      .Optional = true,
  }};
}

ItemToFileContents JSONFile(Keys keys) {
  return [keys = std::move(keys)](const sdk::ProvisionInput& in) -> Result<std::string> {
    json::Writer writer;
    writer.BeginObject();
    for (const Key& key : keys) {
      writer.Key(key.Path);
      writer.String(in.Field(key.Field));
    }
    writer.EndObject();
    return writer.Take();
  };
}

ItemToFileContents INIFile(const std::string& platform, const std::string& section, const Keys& keys) {
  return [=](const sdk::ProvisionInput& in) -> Result<std::string> {
    std::string file = section.empty() ? "" : fmt::format("[{}]\n", section);
    for (const Key& key : keys) {
      const std::string* stored = in.FindField(key.Field);
      if (stored == nullptr) continue;
      const std::string_view value = text::TrimSpace(*stored);
      if (text::ContainsAny(value, "\r\n")) {
        return Fail("line breaks are not allowed in the {} {} field", platform, Quote(key.Field));
      }
      file += fmt::format("{} = {}\n", key.Path, value);
    }
    return file;
  };
}

}  // namespace qx::catalog
