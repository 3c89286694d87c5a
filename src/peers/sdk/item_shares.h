/*
 * Describes the policy for sharing an item, the recipients and the wishes for one share. The
 * policy is fetched for an item and then handed back unchanged to the later calls. Recipients
 * start as plain strings and return from ValidateRecipients as tagged values, which is the form
 * that ItemShareParams takes. Expiries are strings that this code passes on without parsing.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peers/sdk/client.h"
#include "peers/sdk/item.h"

namespace qx::sdk {

// Limits for files, nested in the account policy as Files. MaxSize is 0 by default, so look at
// Allowed first rather than reading that 0 as a limit.
struct ItemShareFiles {
  bool Allowed = false;
  uint32_t MaxSize = 0;
  // Optional here, where the policy's own list is a plain vector, so an absent list can be told
  // from an empty one.
  std::optional<std::vector<std::string>> AllowedTypes;
  std::optional<std::vector<std::string>> AllowedRecipientTypes;
  std::optional<std::string> MaxExpiry;
  std::optional<std::string> DefaultExpiry;
  std::optional<uint32_t> MaxViews;

  static void Describe(auto& self, auto& field) {
    field("allowed", self.Allowed);
    field("maxSize", self.MaxSize);
    field("allowedTypes", self.AllowedTypes, json::kOmitEmpty);
    field("allowedRecipientTypes", self.AllowedRecipientTypes, json::kOmitEmpty);
    field("maxExpiry", self.MaxExpiry, json::kOmitEmpty);
    field("defaultExpiry", self.DefaultExpiry, json::kOmitEmpty);
    field("maxViews", self.MaxViews, json::kOmitEmpty);
  }
};

struct ItemShareAccountPolicy {
  std::string MaxExpiry;
  std::string DefaultExpiry;
  // Unset when the policy names no number of views. Test it before use, since unset is not the
  // same as 0.
  std::optional<uint32_t> MaxViews;
  std::vector<std::string> AllowedTypes;
  std::vector<std::string> AllowedRecipientTypes;
  ItemShareFiles Files;

  static void Describe(auto& self, auto& field) {
    field("maxExpiry", self.MaxExpiry);
    field("defaultExpiry", self.DefaultExpiry);
    field("maxViews", self.MaxViews, json::kOmitEmpty);
    field("allowedTypes", self.AllowedTypes);
    field("allowedRecipientTypes", self.AllowedRecipientTypes);
    field("files", self.Files);
  }
};

struct ValidRecipientEmailInner {
  std::string Email;

  static void Describe(auto& self, auto& field) { field("email", self.Email); }
};

struct ValidRecipientDomainInner {
  std::string Domain;

  static void Describe(auto& self, auto& field) { field("domain", self.Domain); }
};

// Either an email or a domain, told apart by the tag. The accessors return optionals, so test the
// result before reading it. The tags must match those checked in ReadJSON.
struct ValidRecipient : Tagged {
  std::optional<ValidRecipientEmailInner> Email() const { return content<ValidRecipientEmailInner>("Email"); }
  std::optional<ValidRecipientDomainInner> Domain() const { return content<ValidRecipientDomainInner>("Domain"); }

  Status ReadJSON(json::Reader& reader);
  // The content lies under "parameters" here, where ItemFieldDetails uses "content", and ReadJSON
  // has to name the same key.
  void WriteJSON(json::Writer& writer) const { write(writer, {"type", "parameters"}); }
};

struct ItemShareParams {
  // Takes the typed recipients from ValidateRecipients, not the strings that the user entered.
  // When unset, the key is left out of the JSON.
  std::optional<std::vector<ValidRecipient>> Recipients;
  std::optional<std::string> ExpireAfter;
  // Written even when false, unlike the two optionals above, which are left out when unset.
  bool OneTimeOnly = false;

  static void Describe(auto& self, auto& field) {
    field("recipients", self.Recipients, json::kOmitEmpty);
    field("expireAfter", self.ExpireAfter, json::kOmitEmpty);
    field("oneTimeOnly", self.OneTimeOnly);
  }
};

class ItemsSharesAPI : public Operations {
 public:
  using Operations::Operations;

  Result<ItemShareAccountPolicy> GetAccountPolicy(std::string_view vaultID, std::string_view itemID) const;
  Result<std::vector<ValidRecipient>> ValidateRecipients(const ItemShareAccountPolicy& policy,
                                                         const std::vector<std::string>& recipients) const;
  Result<std::string> Create(const Item& item, const ItemShareAccountPolicy& policy,
                             const ItemShareParams& params) const;
};

}  // namespace qx::sdk
