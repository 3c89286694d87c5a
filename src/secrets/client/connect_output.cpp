#include "secrets/client/connect_output.h"

#include <algorithm>

namespace qx::client::internal {
namespace {

std::optional<output::ItemSection> sectionOf(const std::optional<torvane::ItemSection>& section) {
  if (!section) return std::nullopt;
  return output::ItemSection{section->ID, section->Label};
}

output::ItemField fieldOf(const torvane::ItemField& field) {
  output::ItemField shown{.ID = field.ID,
                          .Section = sectionOf(field.Section),
                          .Type = field.Type,
                          .Purpose = field.Purpose,
                          .Label = field.Label,
                          .Value = field.Value,
                          .Generate = field.Generate,
                          .Entropy = field.Entropy};
  if (field.Recipe) shown.Recipe = {{.Length = field.Recipe->Length, .CharacterSets = field.Recipe->CharacterSets}};
  if (field.Purpose == "password") {
    const auto entropy = static_cast<int64_t>(std::clamp(field.Entropy, -1e18, 1e18));
    shown.PasswordDetails = {{.Entropy = entropy, .Generated = field.Generate, .Strength = field.Label}};
  }
  return shown;
}

output::File fileOf(const torvane::File& file) {
  return {.ID = file.ID,
          .Name = file.Name,
          .Size = static_cast<uint32_t>(file.Size),
          .ContentPath = file.ContentPath,
          .Section = sectionOf(file.Section),
          .Content = file.Content().value_or("")};
}

}  // namespace

output::Item ItemFromConnect(const torvane::Item& item) {
  output::Item shown{{.ID = item.ID,
                      .Title = item.Title,
                      .Favorite = item.Favorite,
                      .Tags = item.Tags,
                      .Version = item.Version,
                      .Vault = {.ID = item.Vault.ID},
                      .Category = {item.Category.Text},
                      .LastEditedBy = item.LastEditedBy,
                      .CreatedAt = item.CreatedAt,
                      .UpdatedAt = item.UpdatedAt}};
  for (const torvane::ItemURL& url : item.URLs) shown.URLs.push_back({.Primary = url.Primary, .URL = url.URL});
  for (const torvane::ItemSection& section : item.Sections) shown.Sections.push_back({section.ID, section.Label});
  for (const torvane::ItemField& field : item.Fields) shown.Fields.push_back(fieldOf(field));
  for (const torvane::File& file : item.Files) shown.Files.push_back(fileOf(file));
  return shown;
}

output::Vault VaultFromConnect(const torvane::Vault& vault) {
  return {{.ID = vault.ID,
           .Name = vault.Name,
           .ContentVersion = vault.ContentVersion,
           .CreatedAt = vault.CreatedAt,
           .UpdatedAt = vault.UpdatedAt},
          vault.Description,
          vault.AttrVersion,
          {vault.Type.Text}};
}

}  // namespace qx::client::internal
