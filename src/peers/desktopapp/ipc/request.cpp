#include "peers/desktopapp/ipc/request.h"

namespace qx::proto {

Status NmInvocation::ReadJSON(json::Reader& reader) {
  return read(reader, {{"NmRequestAccounts", with<NmRequestAccountsRequest>},
                       {"NmRequestAuthorization", with<NmRequestAuthorizationRequest>},
                       {"NmDropAuthorization", with<NmDropAuthorizationRequest>},
                       {"NmRequestDelegatedSession", with<NmRequestDelegatedSessionRequest>},
                       {"NmRequestDSecretProxy", with<NmDSecretProxyRequest>},
                       {"NmShowUnlockAccount", with<NmShowUnlockAccountRequest>},
                       {"NmShouldPromptToAddAccount", with<NmShouldPromptToAddAccountRequest>},
                       {"NmPromptToAddAccount", with<NmPromptToAddAccountRequest>},
                       {"NmEditItem", with<NmItemRequest>},
                       {"NmViewItem", with<NmItemRequest>},
                       {"NmCreateItem", with<NmCreateItemRequest>},
                       {"NmAcknowledgeFillItem", with<NmAcknowledgeFillItemRequest>},
                       {"NmCollectedPageDetails", with<NmCollectedPageDetailsRequest>},
                       {"NmShowWarning", with<std::string>},
                       {"Lock"},
                       {"NmLockState"},
                       {"NmShowUnlock"}});
}

Status NmCLISessionCredentials::ReadJSON(json::Reader& reader) {
  return read(reader, {{"Tty", with<NmCLISessionCredentialsTTYInner>},
                       {"ParentProcess", with<NmCLISessionCredentialsParentProcessInner>}});
}

Status NmSessionDetails::ReadJSON(json::Reader& reader) {
  return read(reader, {{"Cli", with<NmCLISessionCredentials>}, {"Browser"}});
}

}  // namespace qx::proto
