#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json/record.h"

namespace qx::model {

struct ItemSharePreflightResponse {
  std::vector<std::string> AllowedTypes;
  uint32_t MaxExpiry = 0;
  std::vector<std::string> AllowedEmailDomains;

  static void Describe(auto& self, auto& field) {
    field("allowedTypes", self.AllowedTypes, json::kRequired);
    field("maxExpiry", self.MaxExpiry, json::kRequired);
    field("allowedEmailDomains", self.AllowedEmailDomains, json::kOmitEmpty);
  }
};

struct ItemShareRequest {
  std::string UUID;
  std::string Token;
  std::string VaultUUID;
  std::string ItemUUID;
  uint32_t ItemVersion = 0;
  json::Raw EncOverview;
  json::Raw EncDetails;
  std::string Type;
  std::vector<std::string> Accessors;
  uint32_t Expiry = 0;
  uint32_t MaxViews = 0;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("token", self.Token);
    field("vaultUuid", self.VaultUUID);
    field("itemUuid", self.ItemUUID);
    field("itemVersion", self.ItemVersion);
    field("encOverview", self.EncOverview);
    field("encDetails", self.EncDetails);
    field("type", self.Type);
    field("accessors", self.Accessors);
    field("expiry", self.Expiry);
    field("maxViews", self.MaxViews);
  }
};

struct ItemShareResponse {
  std::string URL;

  static void Describe(auto& self, auto& field) { field("url", self.URL, json::kRequired); }
};

}  // namespace qx::model
