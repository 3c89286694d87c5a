/*
 * Shapes the app's messages as nested unions and records, with NmhResponse as the outermost. Its
 * Success, Failure and BrowserSupport variants pair a CallbackID with a response, while a
 * Notification has no such ID. Once ReadJSON has filled a union, at most one of its getters
 * returns a non-null pointer. That pointer leads into a payload which copies of the union share,
 * so it holds only while one of them keeps that payload.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peers/desktopapp/ipc/account.h"
#include "peers/desktopapp/ipc/browser.h"
#include "peers/desktopapp/ipc/union.h"

// What the desktop app sends to a client.
namespace qx::proto {

// Lets locked and unlocked accounts stand in one list. OpenSession takes the details that
// Unlocked() returns, and these are null for a locked account.
struct NmAccount : Union {
  using Union::Union;
  Status ReadJSON(json::Reader& reader);

  const NmAccountDetails* Locked() const { return get<NmAccountDetails>(); }
  const NmFullAccountDetails* Unlocked() const { return get<NmFullAccountDetails>(); }
};

struct NmRequestAccountsResponse {
  std::vector<NmAccount> Accounts;
  bool Authorizable = false;

  // self is deduced, so the same list of fields binds to a const record as well as to one being
  // filled.
  static void Describe(auto& self, auto& field) {
    field("accounts", self.Accounts, json::kNullIfEmpty);
    field("authorizable", self.Authorizable);
  }
};

// A null Success() means either Error or a tag that is not in the table; Type() tells which.
struct NmRequestDelegatedSessionResponse : Union {
  using Union::Union;
  Status ReadJSON(json::Reader& reader);

  const NmDelegatedSession* Success() const { return get<NmDelegatedSession>(); }
};

struct NmDSecretProxyResponse {
  std::string DSecretHMAC;
  std::string DeviceUUID;

  static void Describe(auto& self, auto& field) {
    field("dsecretHmac", self.DSecretHMAC);
    field("deviceUUID", self.DeviceUUID);
  }
};

struct NmResponse : Union {
  using Union::Union;
  Status ReadJSON(json::Reader& reader);

  const NmRequestAccountsResponse* NmRequestAccounts() const { return get<NmRequestAccountsResponse>(); }
  // Goes by the tag, since a string payload does not show which variant it came with.
  const std::string* NmAuthenticationResponse() const { return text("NmAuthenticationResponse"); }
  const NmRequestDelegatedSessionResponse* NmRequestDelegatedSession() const {
    return get<NmRequestDelegatedSessionResponse>();
  }
  const NmDSecretProxyResponse* NmRequestDSecretProxy() const { return get<NmDSecretProxyResponse>(); }
  const NmShouldPromptToAddAccountResponse* NmShouldPromptToAddAccount() const {
    return get<NmShouldPromptToAddAccountResponse>();
  }
  const NmLockStateResponse* NmLockState() const { return get<NmLockStateResponse>(); }
};

struct NmhAppResponseFailure : Union {
  using Union::Union;
  Status ReadJSON(json::Reader& reader);

  const std::string* UnableToProcessRequest() const { return text("UnableToProcessRequest"); }
};

struct NmNotification : Union {
  using Union::Union;
  Status ReadJSON(json::Reader& reader);

  const NmNotificationFillItemInner* FillItem() const { return get<NmNotificationFillItemInner>(); }
  const NmNotificationAccountRemovedInner* AccountRemoved() const { return get<NmNotificationAccountRemovedInner>(); }
  // With the tag LockStateChanged this returns the text, and BrowserVerificationFailed() returns
  // null although the payload is a string too.
  const std::string* LockStateChanged() const { return text("LockStateChanged"); }
  const std::string* BrowserVerificationFailed() const { return text("BrowserVerificationFailed"); }
};

// The ID stands beside the inner union and not within it, so it can be read even when Response
// holds a variant that is not known.
struct NmhResponseSuccessInner {
  uint64_t CallbackID = 0;
  NmResponse Response;

  static void Describe(auto& self, auto& field) {
    field("callbackId", self.CallbackID);
    field("response", self.Response);
  }
};

struct NmhResponseFailureInner {
  uint64_t CallbackID = 0;
  NmhAppResponseFailure Response;

  static void Describe(auto& self, auto& field) {
    field("callbackId", self.CallbackID);
    field("response", self.Response);
  }
};

// Response is a plain string here, not a tagged union, so there is no Type() to ask.
struct NmhResponseBrowserSupportInner {
  uint64_t CallbackID = 0;
  std::string Response;

  static void Describe(auto& self, auto& field) {
    field("callbackId", self.CallbackID);
    field("response", self.Response);
  }
};

// The content of a frame.
struct NmhResponse : Union {
  using Union::Union;
  Status ReadJSON(json::Reader& reader);

  const NmhResponseSuccessInner* Success() const { return get<NmhResponseSuccessInner>(); }
  const NmhResponseFailureInner* Failure() const { return get<NmhResponseFailureInner>(); }
  const NmNotification* Notification() const { return get<NmNotification>(); }
  const NmhResponseBrowserSupportInner* BrowserSupport() const { return get<NmhResponseBrowserSupportInner>(); }
};

}  // namespace qx::proto
