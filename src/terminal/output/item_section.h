#pragma once

#include <optional>
#include <string>

#include "base/json/record.h"
#include "terminal/output/human.h"

namespace qx::decryptedvaultitem {
struct ItemField;
}

namespace qx::output {

struct ItemSection {
  std::string ID;
  std::string Label;

  bool operator==(const ItemSection&) const = default;

  Human HumanReadable(TimeFormatter) const { return Label; }
  static void Describe(auto& self, auto& field) {
    field("id", self.ID, json::kOmitEmpty);
    field("label", self.Label, json::kOmitEmpty);
  }
};

// Nothing for a field without a section, or in a section without a name.
std::optional<ItemSection> SectionFromCoreField(const decryptedvaultitem::ItemField& field);

}  // namespace qx::output
