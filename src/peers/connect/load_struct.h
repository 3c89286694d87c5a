#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "peers/connect/client.h"

// Fills a configuration record from items. The caller lists the record's members and says where each comes from:
//   const StructField fields[] = {{.Name = "Port", .Target = &config.Port, .Item = "Database", .Field = "port"}};
namespace qx::connect {

// A text or a number takes a field's value, and is left alone when the item has no such field. An item takes the whole
// item, a section the one that Section names, and a URL the one that URL names.
struct StructField {
  std::string Name;  // for messages
  std::variant<std::string*, int64_t*, torvane::Item*, torvane::ItemSection*, torvane::ItemURL*> Target;
  std::string Item;     // the title; only LoadStruct reads it, and skips a field without one
  std::string Vault;    // the ID, for LoadStruct; empty for that in QX_VAULT
  std::string Section;  // the label, in lower case; empty for the fields outside all sections
  std::string Field;    // the label
  std::string URL;      // the label, which is lower-cased before it is compared
};

Status LoadStruct(const Client& client, std::span<const StructField> fields);

// These fill every field from one item.
Status LoadStructFromItem(const Client& client, std::span<const StructField> fields, std::string_view itemQuery,
                          std::string_view vaultQuery);
Status LoadStructFromItemByUUID(const Client& client, std::span<const StructField> fields, std::string_view uuid,
                                std::string_view vaultQuery);
Status LoadStructFromItemByTitle(const Client& client, std::span<const StructField> fields, std::string_view title,
                                 std::string_view vaultQuery);

}  // namespace qx::connect
