/*
 * Binds routes to the auth source and clock, sends them, and keeps the record of seen versions up
 * to date after changes. Send and SendLogged pass through sendAndLearn, which calls learn once the
 * request has succeeded; SendRetryingDeadlocks does the same by itself. learn sends reads of its
 * own through Send. A request that a caller gets from Bind and sends itself does not reach learn.
 */
#include "velmo/api/client.h"

#include "base/log/log.h"
#include "records/model/group.h"
#include "records/model/service_account.h"
#include "records/model/user.h"
#include "records/model/vault.h"
#include "velmo/endpoint/groups.h"
#include "velmo/endpoint/people.h"
#include "velmo/endpoint/service_accounts.h"
#include "velmo/endpoint/vaults.h"

namespace qx::api {
namespace {

template <class Record>
Status readBack(const Client& client, endpoint::Endpoint route) {
  // The reply is dropped, as the read matters only for the versions noted on the way. The route
  // must list no changes of its own, or learn would run again for it.
  QX_TRY(client.Send<Record>(std::move(route)));
  return {};
}

}  // namespace

Client::Client(std::shared_ptr<request::AuthSource> auth, time::Clock& clock)
    : auth_(std::move(auth)), clock_(&clock) {}

Result<request::Request> Client::Bind(endpoint::Endpoint route) const {
  request::Request call = QX_TRY(std::move(route).Request(auth_));
  call.Clock = clock_;
  return call;
}

Status Client::SendRetryingDeadlocks(endpoint::Endpoint route) const {
  // Copied first, because the route is moved into Bind on the next line.
  const std::vector<request::Changed> changed = route.Asks.Changes;
  // The inner QX_TRY unwraps the bound request, the outer one checks the sending. Either failure
  // returns before learn.
  QX_TRY(QX_TRY(Bind(std::move(route))).DoEncryptedWithRetry());
  learn(changed);
  return {};
}

Status Client::sendAndLearn(Sender sender, endpoint::Endpoint route, request::Out out) const {
  const std::vector<request::Changed> changed = route.Asks.Changes;
  // The sender is send or sendLogged. The out parameter is empty when the caller wants no reply.
  QX_TRY((this->*sender)(std::move(route), out));
  learn(changed);
  return {};
}

Status Client::send(endpoint::Endpoint route, request::Out out) const {
  return QX_TRY(Bind(std::move(route))).DoEncrypted(out);
}

Status Client::sendLogged(endpoint::Endpoint route, request::Out out) const {
  return QX_TRY(Bind(std::move(route))).DoEncryptedTrustLog(out);
}

// Reading the record back through the gate notes its versions as any read does; the daemon is told as the process
// ends. An Environment's changes are the SDK core's, which notes the versions that their replies show.
void Client::learn(const std::vector<request::Changed>& changes) const {
  for (const request::Changed& changed : changes) {
    for (const std::string& uuid : changed.UUIDs) {
      if (changed.Deleted) {
        // A deleted record cannot be read back, so what was seen of it is dropped instead.
        seen::Forget(changed.Type, uuid);
        continue;
      }
      Status read;
      switch (changed.Type) {
        case seen::Kind::kVault: read = readBack<model::Vault>(*this, endpoint::GetVault(uuid)); break;
        case seen::Kind::kGroup: read = readBack<model::Group>(*this, endpoint::GetGroup(uuid)); break;
        case seen::Kind::kUser:
          // Service accounts share the user kind but have their own route and record, and the
          // Tokens flag tells them apart.
          read = changed.Tokens ? readBack<model::ServiceAccountUser>(*this, endpoint::FindServiceAccount(uuid, {}))
                                : readBack<model::User>(*this, endpoint::NewGetUserEndpoint(uuid));
          break;
        case seen::Kind::kEnvironment: break;
      }
      // The change itself has succeeded, so a failed read is only logged, and the loop goes on to
      // the remaining records.
      if (!read) log::Debug("the record changed could not be read back", {{"uuid", uuid}, {"err", read.error()}});
    }
  }
}

}  // namespace qx::api
