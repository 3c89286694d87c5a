#include "terminal/output/document.h"

#include "records/local/item.h"

namespace qx::output {

Human PartialDocument::HumanReadable(TimeFormatter formatTime) const {
  return Human::Row({{"ID", ID},
                     {"Title", Title},
                     {"Favorite", Favorite},
                     {"Size", Size},
                     {"Vault", Vault.ID},
                     {"Created", formatTime(CreatedAt)},
                     {"Edited", formatTime(UpdatedAt)}});
}

PartialDocument PartialDocumentFromLocal(const local::DecryptedVaultItem& document) {
  const std::span<const std::string> tags = document.Overview.GetTags();
  return {.ID = document.UUID,
          .Title = document.Overview.Title,
          .Favorite = document.FaveIndex != 0,
          .Tags = {tags.begin(), tags.end()},
          .Version = document.ItemVersion,
          .State = TrashedToItemState(document.Trashed),
          .Vault = {.ID = document.VaultUUID},
          .Size = document.Overview.Ainfo,
          .LastEditedBy = document.ChangerUUID,
          .CreatedAt = document.CreatedAt,
          .UpdatedAt = document.UpdatedAt};
}

}  // namespace qx::output
