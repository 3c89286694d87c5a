#include "fuzz/fuzz.h"
#include "records/itemvalidator/validator.h"
#include "records/local/item.h"
#include "terminal/output/item.h"
#include "terminal/output/item_conversion.h"

namespace qx::fuzz {

// Whatever is accepted as a template makes an item that can be stored, read back and shown.
void Run(std::string_view input) {
  Result<output::Item> given = json::Decode<output::Item>(input);
  if (!given) return;
  Result<local::DecryptedVaultItem> item = output::FullLocalFromItem(*given);
  if (!item) return;
  Ignore(itemvalidator::ValidateVaultItem(*item));

  item->Overview = Must(decryptedvaultitem::UnmarshalOverview(json::Encode(item->Overview)));
  item->Details = Must(decryptedvaultitem::UnmarshalItemDetails(item->TemplateUUID, json::Encode(item->Details)));
  Ignore(output::ItemFromLocal(*item).HumanReadable(output::TimeToISO));
}

}  // namespace qx::fuzz
