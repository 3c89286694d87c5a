/*
 * Looks up the notifier's address in the account overview, opens a websocket to it and decodes the
 * messages read from it as JSON.
 */
#include "velmo/api/notifier.h"

#include "core/errors/errors.h"
#include "velmo/api/account.h"

namespace qx::api {

using enum errors::ErrorType;

NotifierAPI& Hub::Notifier() { return resource<NotifierAPI>(); }

Result<NotifierConnection> NotifierAPI::Dial() const {
  const auto overview = QX_TRY(errors::OrWrap(hub_.Account().Overview(), kServer, "failed to get Overview"));
  return NotifierConnection(
      QX_TRY(errors::OrWrap(websocket::Connection::Dial(overview.Notifier), kServer, "failed to Dial notifier")));
}

// A failed read and text that does not decode give the same message, so only the wrapped cause
// tells them apart.
Result<model::ClientMessage> NotifierConnection::Next() {
  constexpr std::string_view kFailure = "failed to ReadJSON";
  const std::string text = QX_TRY(errors::OrWrap(socket_.ReadMessage(), kServer, kFailure));
  return errors::OrWrap(json::Decode<model::ClientMessage>(text), kServer, kFailure);
}

}  // namespace qx::api
