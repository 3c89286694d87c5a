#include "peers/connect/load_struct.h"

#include <map>

#include "base/list/list.h"
#include "base/os/env.h"
#include "base/text/quote.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::connect {
namespace {

using torvane::Item;

template <class T>
T* targetAs(const StructField& field) {
  T* const* target = std::get_if<T*>(&field.Target);
  return target != nullptr ? *target : nullptr;
}

torvane::ItemURL findURL(const Item& item, std::string_view label) {
  const auto* found = list::Find(item.URLs, text::ToLower(label), &torvane::ItemURL::Label);
  return found != nullptr ? *found : torvane::ItemURL();
}

torvane::ItemSection findSection(const Item& item, std::string_view label) {
  for (const torvane::ItemSection& section : item.Sections) {
    if (!label.empty() && text::ToLower(section.Label) == label) return section;
  }
  return {};
}

Status setValue(const StructField& field, const std::string& value) {
  if (auto* text = targetAs<std::string>(field)) {
    *text = value;
  } else if (auto* number = targetAs<int64_t>(field)) {
    // The parser's own error would quote the value.
    const Result<int64_t> parsed = text::ParseInt(value);
    if (!parsed) return Fail("the value for {} is not a decimal integer", Quote(field.Name));
    *number = *parsed;
  } else {
    return Fail("Unsupported type \"struct\". Only string, int64, and torvane.Item are supported");
  }
  return {};
}

Status fill(const StructField& field, const Item& item) {
  if (auto* url = targetAs<torvane::ItemURL>(field)) {
    *url = findURL(item, field.URL);
    return {};
  }
  if (field.Section.empty() && field.Field.empty()) {
    auto* whole = targetAs<Item>(field);
    if (whole == nullptr) return Fail("There is no \"qxfield\" specified for {}", Quote(field.Name));
    *whole = item;
    return {};
  }

  const torvane::ItemSection section = findSection(item, field.Section);
  if (auto* target = targetAs<torvane::ItemSection>(field); target != nullptr && field.Field.empty()) {
    *target = section;
    return {};
  }
  for (const torvane::ItemField& source : item.Fields) {
    const std::string sectionID = source.Section ? source.Section->ID : "";
    if (sectionID == section.ID && source.Label == field.Field) return setValue(field, source.Value);
  }
  return {};
}

Status fillAll(std::span<const StructField> fields, const Item& item) {
  for (const StructField& field : fields) QX_TRY(fill(field, item));
  return {};
}

Result<std::string> vaultUUIDOf(const StructField& field) {
  const std::optional<std::string> uuid = field.Vault.empty() ? os::LookupEnv("QX_VAULT") : field.Vault;
  if (!uuid) return Fail("There is no vault for {} field", Quote(field.Name));
  if (!IsValidUUID(*uuid)) return ErrMalformedVaultUUID;
  return *uuid;
}

}  // namespace

Status LoadStruct(const Client& client, std::span<const StructField> fields) {
  std::map<std::pair<std::string, std::string>, std::vector<StructField>> byItem;
  for (const StructField& field : fields) {
    if (field.Item.empty()) continue;
    const std::string vaultUUID = QX_TRY(vaultUUIDOf(field));
    byItem[{vaultUUID, field.Item}].push_back(field);
  }
  for (const auto& [item, group] : byItem) QX_TRY(LoadStructFromItemByTitle(client, group, item.second, item.first));
  return {};
}

Status LoadStructFromItem(const Client& client, std::span<const StructField> fields, std::string_view itemQuery,
                          std::string_view vaultQuery) {
  if (itemQuery.empty()) return ErrNoItemQuery;
  return IsValidUUID(itemQuery) ? LoadStructFromItemByUUID(client, fields, itemQuery, vaultQuery)
                                : LoadStructFromItemByTitle(client, fields, itemQuery, vaultQuery);
}

Status LoadStructFromItemByUUID(const Client& client, std::span<const StructField> fields, std::string_view uuid,
                                std::string_view vaultQuery) {
  return fillAll(fields, QX_TRY(client.GetItemByUUID(uuid, vaultQuery)));
}

Status LoadStructFromItemByTitle(const Client& client, std::span<const StructField> fields, std::string_view title,
                                 std::string_view vaultQuery) {
  return fillAll(fields, QX_TRY(client.GetItemByTitle(title, vaultQuery)));
}

}  // namespace qx::connect
