/*
 * Gives the section of a stored field, taking the stored name as ID and the stored title as label.
 */
#include "terminal/output/item_section.h"

#include "records/decryptedvaultitem/field.h"

namespace qx::output {

std::optional<ItemSection> SectionFromCoreField(const decryptedvaultitem::ItemField& field) {
  if (!field.Section || field.Section->Name.empty()) return std::nullopt;
  return ItemSection{.ID = field.Section->Name, .Label = field.Section->Title};
}

}  // namespace qx::output
