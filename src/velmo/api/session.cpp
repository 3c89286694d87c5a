/*
 * Sends the session's two requests, which differ only in their route and in the name that a build
 * error carries.
 */
#include "velmo/api/session.h"

#include "velmo/api/client.h"
#include "velmo/endpoint/auth.h"

namespace qx::api {
namespace {

// Any answer is dropped, so callers learn only whether the call worked.
Status send(const Client& client, endpoint::Endpoint route, std::string_view name) {
  request::Request call = QX_TRY(client.Bind(std::move(route)), "failed to build Session {} endpoint", name);
  QX_TRY(call.DoEncrypted(), "failed to DoEncrypted");
  return {};
}

}  // namespace

SessionAPI& Hub::Session() { return resource<SessionAPI>(); }

Status SessionAPI::Touch() const { return send(client_, endpoint::Touch(), "Touch"); }

Status SessionAPI::Signout() const { return send(client_, endpoint::Signout(), "Signout"); }

}  // namespace qx::api
