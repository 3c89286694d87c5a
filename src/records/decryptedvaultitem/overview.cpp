#include "records/decryptedvaultitem/overview.h"

#include "base/list/list.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "records/decryptedvaultitem/category.h"

namespace qx::decryptedvaultitem {

Status VaultItemURL::ReadJSON(json::Reader& reader) { return StoredObject::Read(reader, *this); }
void VaultItemURL::WriteJSON(json::Writer& writer) const { Raw.Write(writer, *this); }

Status VaultItemIconsDetails::ReadJSON(json::Reader& reader) { return StoredObject::Read(reader, *this); }
void VaultItemIconsDetails::WriteJSON(json::Writer& writer) const { Raw.Write(writer, *this); }

Status VaultItemIcons::ReadJSON(json::Reader& reader) { return StoredObject::Read(reader, *this); }
void VaultItemIcons::WriteJSON(json::Writer& writer) const { Raw.Write(writer, *this); }

std::vector<ItemField> VaultItemOverview::GetFields(std::string_view categoryCode) const {
  using Store = FieldPlace::Store;
  std::vector<ItemField> fields;
  fields.push_back(BuiltInField(Store::kTitle, "title", Title));
  fields.push_back(BuiltInField(Store::kTags, "tags", text::Join(GetTags(), ",")));
  if (category::IsLoginOrPassword(categoryCode)) fields.push_back(BuiltInField(Store::kURL, "url", URL));
  return fields;
}

void VaultItemOverview::SetURL(std::string address) {
  VaultItemURL* previous = list::Find(URLs, URL, &VaultItemURL::U);
  (previous != nullptr ? *previous : URLs.emplace_back()) = {.U = address};
  URL = std::move(address);
}

std::span<const std::string> VaultItemOverview::GetTags() const {
  if (!Tags) return {};
  return *Tags;
}

void VaultItemOverview::SetTags(std::span<const std::string> tags) {
  std::vector<std::string> kept;
  for (const std::string& tag : tags) {
    if (const std::string_view trimmed = text::TrimSpace(tag); !trimmed.empty()) kept.emplace_back(trimmed);
  }
  Tags = std::move(kept);
}

void VaultItemOverview::RemoveIcons() {
  Icons.reset();
  Raw.Erase("icons");
}

Status VaultItemOverview::ReadJSON(json::Reader& reader) { return StoredObject::Read(reader, *this); }

void VaultItemOverview::WriteJSON(json::Writer& writer) const {
  // Empty URLs are left out, so removed ones would come back from the stored object.
  StoredObject stored = Raw;
  if (URL.empty()) stored.EraseUnlessEmpty("url");
  if (URLs.empty()) stored.EraseUnlessEmpty("URLs");
  stored.Write(writer, *this);
}

Result<VaultItemOverview> UnmarshalOverview(std::string document) {
  return StoredObject::Parse<VaultItemOverview>(std::move(document));
}

}  // namespace qx::decryptedvaultitem
