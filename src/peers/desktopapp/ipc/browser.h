#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json/record.h"

// The payloads that only the app's browser extension uses. It shares the protocol, and the socket, with us.
namespace qx::proto {

struct NmShowUnlockAccountRequest {
  std::string AccountUUID;

  static void Describe(auto& self, auto& field) { field("accountUuid", self.AccountUUID); }
};

struct NmShouldPromptToAddAccountRequest {
  std::string AccountUUID;

  static void Describe(auto& self, auto& field) { field("accountUuid", self.AccountUUID); }
};

struct NmShouldPromptToAddAccountResponse {
  bool ShouldPrompt = false;

  static void Describe(auto& self, auto& field) { field("shouldPrompt", self.ShouldPrompt); }
};

struct VelmoSignInComponents {
  std::optional<std::string> EmailAddress;
  std::optional<std::string> SecretKey;
  std::optional<std::string> Server;
  std::optional<std::string> AvatarURL;
  std::optional<std::string> AccountName;

  static void Describe(auto& self, auto& field) {
    field("emailAddress", self.EmailAddress, json::kOmitEmpty);
    field("secretKey", self.SecretKey, json::kOmitEmpty);
    field("server", self.Server, json::kOmitEmpty);
    field("avatarUrl", self.AvatarURL, json::kOmitEmpty);
    field("accountName", self.AccountName, json::kOmitEmpty);
  }
};

struct NmPromptToAddAccountRequest {
  VelmoSignInComponents Components;
  std::string AccountUUID;

  static void Describe(auto& self, auto& field) {
    field("components", self.Components);
    field("accountUuid", self.AccountUUID);
  }
};

struct NmItemRequest {
  std::string AccountUUID;
  std::string VaultUUID;
  std::string ItemUUID;

  static void Describe(auto& self, auto& field) {
    field("accountUuid", self.AccountUUID);
    field("vaultUuid", self.VaultUUID);
    field("itemUuid", self.ItemUUID);
  }
};

struct NmCreateItemRequest {
  std::string Category;
  std::optional<std::string> DefaultVaultUUID;

  static void Describe(auto& self, auto& field) {
    field("category", self.Category);
    field("defaultVaultUuid", self.DefaultVaultUUID, json::kOmitEmpty);
  }
};

struct NmAcknowledgeFillItemRequest {
  bool Success = false;

  static void Describe(auto& self, auto& field) { field("success", self.Success); }
};

struct NmLockStateResponse {
  std::string LockState;

  static void Describe(auto& self, auto& field) { field("lockState", self.LockState); }
};

struct NmNotificationFillItemInner {
  std::string ItemUUID;

  static void Describe(auto& self, auto& field) { field("itemUuid", self.ItemUUID); }
};

struct NmNotificationAccountRemovedInner {
  std::string AccountUUID;

  static void Describe(auto& self, auto& field) { field("accountUuid", self.AccountUUID); }
};

struct Field {
  std::optional<std::string> AutocompleteType;
  std::optional<uint32_t> FormElementID;
  std::optional<std::string> HTMLClass;
  std::optional<std::string> HTMLID;
  std::optional<std::string> HTMLName;
  std::optional<bool> IsActive;
  std::optional<bool> IsAriaDisabled;
  std::optional<bool> IsAriaHasPopup;
  std::optional<bool> IsAriaHidden;
  std::optional<bool> IsChecked;
  std::optional<bool> IsDisabled;
  std::optional<bool> IsHidden;
  std::optional<bool> IsReadOnly;
  std::optional<bool> IsUserEdited;
  std::optional<std::string> AutofilledBy;
  std::optional<std::string> Label;
  std::optional<std::string> LabelAria;
  std::optional<std::string> LabelData;
  std::optional<std::string> LabelBefore;
  std::optional<std::string> LabelAfter;
  std::optional<uint64_t> MaxLength;
  std::optional<uint64_t> MinLength;
  uint32_t ElementID = 0;
  std::optional<std::string> Placeholder;
  std::optional<std::vector<std::string>> SelectOptions;
  std::optional<int64_t> TabIndex;
  std::optional<std::string> Title;
  std::string Type;
  std::optional<std::string> Value;
  std::optional<std::string> PasswordRules;

  static void Describe(auto& self, auto& field) {
    field("autocompleteType", self.AutocompleteType, json::kOmitEmpty);
    field("formElementId", self.FormElementID, json::kOmitEmpty);
    field("htmlClass", self.HTMLClass, json::kOmitEmpty);
    field("htmlId", self.HTMLID, json::kOmitEmpty);
    field("htmlName", self.HTMLName, json::kOmitEmpty);
    field("isActive", self.IsActive, json::kOmitEmpty);
    field("isAriaDisabled", self.IsAriaDisabled, json::kOmitEmpty);
    field("isAriaHasPopup", self.IsAriaHasPopup, json::kOmitEmpty);
    field("isAriaHidden", self.IsAriaHidden, json::kOmitEmpty);
    field("isChecked", self.IsChecked, json::kOmitEmpty);
    field("isDisabled", self.IsDisabled, json::kOmitEmpty);
    field("isHidden", self.IsHidden, json::kOmitEmpty);
    field("isReadOnly", self.IsReadOnly, json::kOmitEmpty);
    field("isUserEdited", self.IsUserEdited, json::kOmitEmpty);
    field("autofilledBy", self.AutofilledBy, json::kOmitEmpty);
    field("label", self.Label, json::kOmitEmpty);
    field("labelAria", self.LabelAria, json::kOmitEmpty);
    field("labelData", self.LabelData, json::kOmitEmpty);
    field("labelBefore", self.LabelBefore, json::kOmitEmpty);
    field("labelAfter", self.LabelAfter, json::kOmitEmpty);
    field("maxLength", self.MaxLength, json::kOmitEmpty);
    field("minLength", self.MinLength, json::kOmitEmpty);
    field("elementId", self.ElementID);
    field("placeholder", self.Placeholder, json::kOmitEmpty);
    field("selectOptions", self.SelectOptions, json::kOmitEmpty);
    field("tabIndex", self.TabIndex, json::kOmitEmpty);
    field("title", self.Title, json::kOmitEmpty);
    field("type", self.Type);
    field("value", self.Value, json::kOmitEmpty);
    field("passwordRules", self.PasswordRules, json::kOmitEmpty);
  }
};

struct Form {
  std::optional<std::string> HeaderText;
  std::optional<std::string> HTMLAction;
  std::optional<std::string> HTMLID;
  std::optional<std::string> HTMLMethod;
  std::optional<std::string> HTMLName;
  uint32_t ElementID = 0;
  std::optional<std::string> TextContent;

  static void Describe(auto& self, auto& field) {
    field("headerText", self.HeaderText, json::kOmitEmpty);
    field("htmlAction", self.HTMLAction, json::kOmitEmpty);
    field("htmlId", self.HTMLID, json::kOmitEmpty);
    field("htmlMethod", self.HTMLMethod, json::kOmitEmpty);
    field("htmlName", self.HTMLName, json::kOmitEmpty);
    field("elementId", self.ElementID);
    field("textContent", self.TextContent, json::kOmitEmpty);
  }
};

struct Frame {
  std::optional<std::string> Direction;
  std::vector<Field> Fields;
  std::vector<Form> Forms;
  std::optional<std::string> Origin;
  std::optional<std::string> Title;
  std::string PathName;
  std::string UUID;

  static void Describe(auto& self, auto& field) {
    field("direction", self.Direction, json::kOmitEmpty);
    field("fields", self.Fields, json::kNullIfEmpty);
    field("forms", self.Forms, json::kNullIfEmpty);
    field("origin", self.Origin, json::kOmitEmpty);
    field("title", self.Title, json::kOmitEmpty);
    field("pathName", self.PathName);
    field("uuid", self.UUID);
  }
};

struct CollectedPageDetails {
  std::vector<Frame> Frames;
  std::optional<std::string> UnparsedURL;
  std::optional<std::string> AppID;
  std::optional<std::string> AppName;
  std::optional<std::string> Title;

  static void Describe(auto& self, auto& field) {
    field("frames", self.Frames, json::kNullIfEmpty);
    field("unparsedUrl", self.UnparsedURL, json::kOmitEmpty);
    field("appId", self.AppID, json::kOmitEmpty);
    field("appName", self.AppName, json::kOmitEmpty);
    field("title", self.Title, json::kOmitEmpty);
  }
};

struct NmCollectedPageDetailsRequest {
  proto::CollectedPageDetails CollectedPageDetails;

  static void Describe(auto& self, auto& field) { field("collectedPageDetails", self.CollectedPageDetails); }
};

}  // namespace qx::proto
