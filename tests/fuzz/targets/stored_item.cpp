/*
 * Builds a vault item from two JSON documents and takes it through what is done with a stored
 * item: writing it again, matching, validating, showing it and turning the shown form back into an
 * item.
 */
#include <array>

#include "base/text/strings.h"
#include "fuzz/fuzz.h"
#include "records/itemvalidator/validator.h"
#include "records/local/item.h"
#include "secrets/refsyntax/reference.h"
#include "terminal/output/item.h"
#include "terminal/output/item_conversion.h"

namespace qx::fuzz {

// The category, then the overview on one line, then the details: what anyone who shares a vault can make us decrypt.
void Run(std::string_view input) {
  constexpr std::array kCategories = {"001", "002", "003", "004", "005", "006", "101", "102", "112", "114"};
  local::DecryptedVaultItem item{.TemplateUUID = kCategories[Choose(input, kCategories.size())]};
  const text::Halves documents = text::Cut(input, "\n");
  const auto overview = decryptedvaultitem::UnmarshalOverview(std::string(documents.Before));
  // Each document is read by itself, so when one is refused, the item keeps its default for that
  // part and the other is still tried.
  const auto details = decryptedvaultitem::UnmarshalItemDetails(item.TemplateUUID, std::string(documents.After));
  if (overview) item.Overview = *overview;
  if (details) item.Details = *details;

  RequireStableJSON(item.Overview);
  if (item.Details) {
    const std::string written = json::Encode(*item.Details);
    // The second writing is compared with the first and not with the input, whose spacing or
    // member order may differ.
    REQUIRE(json::Encode(Must(decryptedvaultitem::UnmarshalItemDetails(item.TemplateUUID, written))) == written);
  }

  Ignore(item.Files());
  Ignore(item.Match("user@example.com"));
  Ignore(itemvalidator::ValidateVaultItem(item));
  item.UpdateSubtitle();

  output::Item shown = output::ItemFromLocal(item);
  refsyntax::GenerateReferences(shown);
  Ignore(shown.HumanReadable(output::TimeToRelative));
  Must(json::Validate(json::Encode(shown)));
  Ignore(output::LocalFromItem(shown, &item));
}

}  // namespace qx::fuzz
