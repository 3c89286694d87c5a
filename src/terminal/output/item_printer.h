#pragma once

#include <string>
#include <vector>

#include "terminal/input/field_reference.h"
#include "terminal/qxio/io.h"

namespace qx::api {
class AccountAPI;
}

namespace qx::output {

struct Item;

// Prints an item on one line. With fields it prints their values: as a JSON object by the references' texts when the
// format is "json", else as a CSV row. Without fields it prints the whole item as JSON, whatever the format.
struct ItemPrinter {
  qxio::SafeWriter Writer;
  std::string Format;
  std::vector<input::FieldReference> Fields;
  std::string Encoding;

  Status Write(const Item& item) const;
};

// Prints the link under which the Torvane apps open an item.
struct ShareLinkPrinter {
  const api::AccountAPI& Account;
  std::string BaseURL;  // the server address of the session
  qxio::SafeWriter Writer;
  std::string Encoding;

  Status Write(const Item& item) const;
};

}  // namespace qx::output
