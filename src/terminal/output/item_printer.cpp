/*
 * Writes an item as JSON, as a CSV row or as a link; lookups come before the single write, so a
 * failed one prints nothing.
 */
#include "terminal/output/item_printer.h"

#include <map>

#include "base/url/url.h"
#include "records/model/item_link.h"
#include "terminal/output/item.h"
#include "terminal/output/write.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/account.h"

namespace qx::output {

Status ItemPrinter::Write(const Item& item) const {
  qxio::SafeWriter writer = Writer;
  if (Fields.empty()) return Writeln(writer, Encoding, json::Encode(item, qxio::kJSONFormat));

  std::vector<std::string> row;
  std::map<std::string, std::string> byReference;
  for (const input::FieldReference& reference : Fields) {
    row.push_back(QX_TRY(item.Select(reference)).Value);
    // The map is ordered by the references' texts and holds a repeated reference once, while the
    // CSV row keeps the given order and the repeats.
    byReference[reference.String()] = row.back();
  }
  return Writeln(writer, Encoding,
                 Format == qxio::kFormatJSON ? json::Encode(byReference, qxio::kJSONFormat) : CSVRow(row));
}

Status ShareLinkPrinter::Write(const Item& item) const {
  const model::Account account = QX_TRY(Account.GetInfo());
  const url::URL server = QX_TRY(url::Parse(BaseURL));
  // Only the host of the session's address goes into the link.
  const model::ItemLinkInfo link{
      .AccountUUID = account.UUID, .VaultUUID = item.Vault.ID, .ItemUUID = item.ID, .Host = server.Host};
  qxio::SafeWriter writer = Writer;
  return Writeln(writer, Encoding, link.String());
}

}  // namespace qx::output
