#include "records/model/item_link.h"

#include "base/url/url.h"
#include "core/settings/settings.h"

namespace qx::model {
namespace {

constexpr std::string_view kPath = "/open/i";

}  // namespace

std::string ItemLinkInfo::String() const {
  const url::Values query = {{"a", AccountUUID}, {"v", VaultUUID}, {"i", ItemUUID}, {"h", Host}};
  return fmt::format("https://{}{}?{}", settings::kItemLinkHost, kPath, query.Encode());
}

Result<std::optional<ItemLinkInfo>> NewItemLinkInfo(std::string_view text) {
  const auto link = url::Parse(text);
  if (!link || link->Host != settings::kItemLinkHost || link->Path != kPath) return std::nullopt;

  const url::Values query = link->Query();
  const auto identifier = [&](std::string_view key, std::string_view name) -> Result<std::string> {
    if (!query.Has(key)) return Fail("the share link is missing the {} identifier", name);
    return query.Get(key);
  };
  ItemLinkInfo info;
  info.AccountUUID = QX_TRY(identifier("a", "account"));
  info.VaultUUID = QX_TRY(identifier("v", "vault"));
  info.ItemUUID = QX_TRY(identifier("i", "item"));
  info.Host = QX_TRY(identifier("h", "host"));
  return info;
}

}  // namespace qx::model
