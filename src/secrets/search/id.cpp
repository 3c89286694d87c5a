#include "secrets/search/id.h"

#include "base/text/strings.h"
#include "core/uuid/uuid.h"

namespace qx::search {

bool IsID(std::string_view query) { return uuid::GetFormat(query) == uuid::Format::kShort; }

bool IsUserID(std::string_view query) {
  return query.size() == 26 && text::ContainsOnly(query, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

}  // namespace qx::search
