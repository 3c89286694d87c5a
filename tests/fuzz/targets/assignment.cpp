/*
 * Feeds each line to the parsers of field assignments, URL assignments and field references in
 * turn, and applies whatever parses to the same login item, so later lines meet the state that
 * earlier ones left.
 */
#include <span>

#include "base/text/strings.h"
#include "fuzz/fuzz.h"
#include "records/local/item.h"
#include "terminal/input/field_assignment.h"
#include "terminal/input/url_assignment.h"
#include "terminal/output/item.h"
#include "terminal/output/item_conversion.h"

namespace qx::fuzz {

// A statement on each line, applied to one login in turn. One that fails leaves the item as it was.
void Run(std::string_view input) {
  local::DecryptedVaultItem item{
      .TemplateUUID = "001",
      .Details = decryptedvaultitem::ItemDetails::Make(decryptedvaultitem::DetailsFamily::kLogin),
  };
  for (const std::string& statement : text::Split(input, "\n", 8)) {
    if (const auto assignment = input::ParseFieldAssignment(statement)) {
      const std::string before = json::Encode(item);
      if (!item.Update(*assignment)) REQUIRE(json::Encode(item) == before);
    }
    if (const auto assignments = input::ParseURLAssignments(std::span(&statement, 1), false)) {
      Ignore(item.UpdateUrl(*assignments));
    }
    if (const auto reference = input::ParseFieldReference(statement)) Ignore(item.Select(*reference));
  }
  // Whatever the statements did, the details must still encode to JSON that reads back under the
  // same template. The conversion for output then works on the details as reread.
  item.Details = Must(decryptedvaultitem::UnmarshalItemDetails(item.TemplateUUID, json::Encode(item.Details)));
  Ignore(output::ItemFromLocal(item));
}

}  // namespace qx::fuzz
