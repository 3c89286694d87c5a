/*
 * Holds the table of variants for each union that the desktop app sends: the tag and the decoder
 * for that tag's content. Union::read takes the tag from the reader, finds its row and stores the
 * decoded payload, which the getters in the header then look up by type or by tag. A row without a
 * decoder marks a variant without content, and content that arrives with it all the same is
 * dropped.
 */
#include "peers/desktopapp/ipc/response.h"

namespace qx::proto {

Status NmAccount::ReadJSON(json::Reader& reader) {
  return read(reader, {{"Locked", with<NmAccountDetails>}, {"Unlocked", with<NmFullAccountDetails>}});
}

Status NmRequestDelegatedSessionResponse::ReadJSON(json::Reader& reader) {
  // Error has no payload, so Success() is null for it and only Type() names it.
  return read(reader, {{"Success", with<NmDelegatedSession>}, {"Error"}});
}

Status NmResponse::ReadJSON(json::Reader& reader) {
  return read(reader, {{"NmRequestAccounts", with<NmRequestAccountsResponse>},
                       {"NmAuthenticationResponse", with<std::string>},
                       {"NmRequestDelegatedSession", with<NmRequestDelegatedSessionResponse>},
                       {"NmRequestDSecretProxy", with<NmDSecretProxyResponse>},
                       {"NmShouldPromptToAddAccount", with<NmShouldPromptToAddAccountResponse>},
                       {"NmLockState", with<NmLockStateResponse>},
                       {"Nothing"}});
}

Status NmhAppResponseFailure::ReadJSON(json::Reader& reader) {
  // Only the first row brings a text. The other four differ in nothing but the tag.
  return read(reader, {{"UnableToProcessRequest", with<std::string>},
                       {"BannedInvocation"},
                       {"UnknownInvocation"},
                       {"LostConnectionToApp"},
                       {"ExtensionSupportDisabled"}});
}

Status NmNotification::ReadJSON(json::Reader& reader) {
  // LockStateChanged and BrowserVerificationFailed both decode to a string, so their getters have
  // to compare the tag as well.
  return read(reader, {{"FillItem", with<NmNotificationFillItemInner>},
                       {"AccountRemoved", with<NmNotificationAccountRemovedInner>},
                       {"LockStateChanged", with<std::string>},
                       {"BrowserVerificationFailed", with<std::string>},
                       {"AppQuit"},
                       {"FillShortcutActivated"},
                       {"CollectActivePageDetails"},
                       {"BrowserHelperNotRegistered"}});
}

Status NmhResponse::ReadJSON(json::Reader& reader) {
  return read(reader, {{"Success", with<NmhResponseSuccessInner>},
                       {"Failure", with<NmhResponseFailureInner>},
                       {"Notification", with<NmNotification>},
                       {"BrowserSupport", with<NmhResponseBrowserSupportInner>}});
}

}  // namespace qx::proto
