#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peers/desktopapp/ipc/browser.h"
#include "peers/desktopapp/ipc/union.h"

// What a client sends to the desktop app.
namespace qx::proto {

struct NmRequestAccountsRequest {
  uint32_t Version = 0;
  std::optional<bool> UserRequested;
  std::optional<bool> SupportsDelegation;

  static void Describe(auto& self, auto& field) {
    field("version", self.Version);
    field("userRequested", self.UserRequested, json::kOmitEmpty);
    field("supportsDelegation", self.SupportsDelegation, json::kOmitEmpty);
  }
};

struct NmRequestAuthorizationRequest {
  uint32_t Version = 0;
  std::string AccountUUID;
  std::optional<bool> SupportsDelegation;

  static void Describe(auto& self, auto& field) {
    field("version", self.Version);
    field("accountUuid", self.AccountUUID);
    field("supportsDelegation", self.SupportsDelegation, json::kOmitEmpty);
  }
};

struct NmDropAuthorizationRequest {
  uint32_t Version = 0;
  std::optional<std::string> AccountUUID;
  bool AllShellSessions = false;

  static void Describe(auto& self, auto& field) {
    field("version", self.Version);
    field("accountUuid", self.AccountUUID, json::kOmitEmpty);
    field("allShellSessions", self.AllShellSessions);
  }
};

struct VelmoDeviceInfo {
  std::string UUID;
  std::string ClientName;
  std::string ClientVersion;
  std::string Model;
  std::string Name;
  std::string OSName;
  std::string OSVersion;
  std::string UserAgent;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("clientName", self.ClientName);
    field("clientVersion", self.ClientVersion);
    field("model", self.Model);
    field("name", self.Name);
    field("osName", self.OSName);
    field("osVersion", self.OSVersion);
    field("userAgent", self.UserAgent);
  }
};

struct NmRequestDelegatedSessionRequest {
  std::string AccountUUID;
  VelmoDeviceInfo Device;

  static void Describe(auto& self, auto& field) {
    field("accountUuid", self.AccountUUID);
    field("device", self.Device);
  }
};

struct NmDSecretProxyRequest {
  std::string AccountUUID;
  std::string SessionID;

  static void Describe(auto& self, auto& field) {
    field("accountUuid", self.AccountUUID);
    field("sessionId", self.SessionID);
  }
};

struct NmInvocation : Union {
  using Union::Union;
  Status ReadJSON(json::Reader& reader);

  const NmRequestAccountsRequest* NmRequestAccounts() const { return get<NmRequestAccountsRequest>(); }
  const NmRequestAuthorizationRequest* NmRequestAuthorization() const { return get<NmRequestAuthorizationRequest>(); }
  const NmDropAuthorizationRequest* NmDropAuthorization() const { return get<NmDropAuthorizationRequest>(); }
  const NmRequestDelegatedSessionRequest* NmRequestDelegatedSession() const {
    return get<NmRequestDelegatedSessionRequest>();
  }
  const NmDSecretProxyRequest* NmRequestDSecretProxy() const { return get<NmDSecretProxyRequest>(); }
  const NmShowUnlockAccountRequest* NmShowUnlockAccount() const { return get<NmShowUnlockAccountRequest>(); }
  const NmShouldPromptToAddAccountRequest* NmShouldPromptToAddAccount() const {
    return get<NmShouldPromptToAddAccountRequest>();
  }
  const NmPromptToAddAccountRequest* NmPromptToAddAccount() const { return get<NmPromptToAddAccountRequest>(); }
  const NmItemRequest* NmEditItem() const { return get<NmItemRequest>(); }
  const NmItemRequest* NmViewItem() const { return get<NmItemRequest>(); }
  const NmCreateItemRequest* NmCreateItem() const { return get<NmCreateItemRequest>(); }
  const NmAcknowledgeFillItemRequest* NmAcknowledgeFillItem() const { return get<NmAcknowledgeFillItemRequest>(); }
  const NmCollectedPageDetailsRequest* NmCollectedPageDetails() const { return get<NmCollectedPageDetailsRequest>(); }
  const std::string* NmShowWarning() const { return text("NmShowWarning"); }
};

struct NmCLISessionCredentialsTTYInner {
  uint32_t SessionID = 0;
  uint64_t SessionStartTime = 0;

  static void Describe(auto& self, auto& field) {
    field("session_id", self.SessionID);
    field("session_start_time", self.SessionStartTime);
  }
};

struct NmCLISessionCredentialsParentProcessInner {
  uint32_t ParentPID = 0;
  uint64_t ParentStartTime = 0;

  static void Describe(auto& self, auto& field) {
    field("parent_pid", self.ParentPID);
    field("parent_start_time", self.ParentStartTime);
  }
};

struct NmCLISessionCredentials : Union {
  using Union::Union;
  Status ReadJSON(json::Reader& reader);

  const NmCLISessionCredentialsTTYInner* TTY() const { return get<NmCLISessionCredentialsTTYInner>(); }
  const NmCLISessionCredentialsParentProcessInner* ParentProcess() const {
    return get<NmCLISessionCredentialsParentProcessInner>();
  }
};

struct NmSessionDetails : Union {
  using Union::Union;
  Status ReadJSON(json::Reader& reader);

  const NmCLISessionCredentials* CLI() const { return get<NmCLISessionCredentials>(); }
};

struct NmClientInfo {
  std::optional<uint32_t> PID;
  NmSessionDetails Session;

  static void Describe(auto& self, auto& field) {
    field("pid", self.PID, json::kOmitEmpty);
    field("session", self.Session);
  }
};

struct NmCLICommandMetadata {
  std::string CLIVersion;
  std::string Command;
  std::optional<std::string> CommandAlias;

  static void Describe(auto& self, auto& field) {
    field("cliVersion", self.CLIVersion);
    field("command", self.Command);
    field("commandAlias", self.CommandAlias, json::kOmitEmpty);
  }
};

// The content of a frame.
struct NmhRequest {
  uint64_t CallbackID = 0;
  std::optional<NmClientInfo> ClientInfo;  // we never send one
  NmInvocation Invocation;
  std::optional<NmCLICommandMetadata> CLICommandMetadata;

  static void Describe(auto& self, auto& field) {
    field("callbackId", self.CallbackID);
    field("clientInfo", self.ClientInfo, json::kOmitEmpty);
    field("invocation", self.Invocation);
    field("cliCommandMetadata", self.CLICommandMetadata, json::kOmitEmpty);
  }
};

}  // namespace qx::proto
