#include "plugins/profiles/used_items.h"

#include "base/os/error.h"
#include "base/os/path.h"
#include "core/safety/safety.h"
#include "state/config/config.h"

namespace qx::profiles {
namespace {

using History = std::vector<ItemDetails>;

Result<std::string> historyFile(std::string_view name, std::string_view configDir) {
  const std::string directory = QX_TRY(config::Directory(configDir));
  return FileIn(path::Join(directory, "plugins", "used_items"), name);
}

Result<History> readHistory(std::string_view file) {
  const Result<std::string> text = safety::ReadFile(file);
  if (!text && !os::IsNotExist(text.error())) return text.error();
  return json::Decode<History>(text.value_or("")).value_or({});
}

}  // namespace

Result<History> UsedItemsForAccount(std::string_view name, std::string_view accountID, std::string_view configDir) {
  const std::string file = QX_TRY(historyFile(name, configDir));
  History history = QX_TRY(readHistory(file));
  std::erase_if(history, [&](const ItemDetails& item) { return item.AccountID != accountID; });
  return history;
}

Status AddNewUsedItem(const ItemDetails& item, std::string_view name, std::string_view configDir) {
  const std::string file = QX_TRY(historyFile(name, configDir));
  QX_TRY(safety::MkdirAll(path::Dir(file)));
  // Read under the lock, so that an item used at the same time by another command stays in the history.
  const os::File lock = QX_TRY(safety::LockForUpdate(file));
  History history = QX_TRY(readHistory(file));
  std::erase(history, item);
  history.insert(history.begin(), item);
  return safety::OverwriteFile(file, json::Encode(history));
}

}  // namespace qx::profiles
