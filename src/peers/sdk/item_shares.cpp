/*
 * Carries out the steps of sharing an item as calls on the client. GetAccountPolicy comes first,
 * because its result is an argument of both ValidateRecipients and Create. The recipients that
 * ValidateRecipients gives back then fit into the ItemShareParams for Create.
 */
#include "peers/sdk/item_shares.h"

namespace qx::sdk {

Status ValidRecipient::ReadJSON(json::Reader& reader) {
  // The checks take no reader and work on what read has stored, so read must come first. The first
  // failure ends the function, and the last check's Status is its result.
  QX_TRY(read(reader, {"type", "parameters"}));
  QX_TRY(check<ValidRecipientEmailInner>("Email"));
  return check<ValidRecipientDomainInner>("Domain");
}

Result<ItemShareAccountPolicy> ItemsSharesAPI::GetAccountPolicy(std::string_view vaultID,
                                                                std::string_view itemID) const {
  return client_.Invoke<ItemShareAccountPolicy>("ItemsSharesGetAccountPolicy",
                                                {{"vault_id", vaultID}, {"item_id", itemID}});
}

Result<std::vector<ValidRecipient>> ItemsSharesAPI::ValidateRecipients(
    const ItemShareAccountPolicy& policy, const std::vector<std::string>& recipients) const {
  return client_.Invoke<std::vector<ValidRecipient>>(
      "ItemsSharesValidateRecipients", {{"policy", json::ToValue(policy)}, {"recipients", json::ToValue(recipients)}});
}

Result<std::string> ItemsSharesAPI::Create(const Item& item, const ItemShareAccountPolicy& policy,
                                           const ItemShareParams& params) const {
  return client_.Invoke<std::string>(
      "ItemsSharesCreate",
      {{"item", json::ToValue(item)}, {"policy", json::ToValue(policy)}, {"params", json::ToValue(params)}});
}

}  // namespace qx::sdk
