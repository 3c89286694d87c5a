#pragma once

#include <set>
#include <string>
#include <vector>

#include "base/json/record.h"
#include "sandbox/http/message.h"
#include "sandbox/service/state.h"

namespace qx::sandbox {

// The failure of a route with a status of its own. Any other failure is a 400.
struct Refusal : ErrorDetail {
  explicit Refusal(int status, std::string reason = "") : Status(status), Reason(std::move(reason)) {}
  std::string Message() const override { return Reason; }

  int Status;
  std::string Reason;
};

// One request to the account service. Routes run one at a time.
struct Call {
  State& Stored;
  const sandbox::Request& Request;
  std::vector<std::string> Args;        // what the pattern's "*" stand for
  sandbox::Session* Session = nullptr;  // null on routes that need none
  std::string Body;                     // opened, where the route is sealed

  template <class T>
  Result<T> Read() const {
    return json::Decode<T>(Body);
  }

  User& Me() const { return Stored.Users.at(Session->UserUUID); }

  // The words of a comma-separated query parameter.
  std::set<std::string> Words(std::string_view key = "attrs") const;

  // 404 when there is no such vault, and 403 unless the caller has the permission on it. An empty one asks for any.
  Result<Vault*> OpenVault(std::string_view uuid, std::string_view permission = "") const;

  // 403 unless the caller has the account permission.
  Status Require(uint64_t permission) const;
  // 404 for one that does not exist or is deleted.
  Result<User*> FindUser(std::string_view uuid) const;
  Result<model::Group*> FindGroup(std::string_view uuid) const;
};

// The stored object of that ID, or a 404.
template <class T>
Result<T*> Find(ByID<T>& objects, std::string_view id) {
  const auto found = objects.find(id);
  if (found == objects.end()) return Refusal(404);
  return &found->second;
}

// The body of a 200 reply: a record's JSON, or nothing to say.
struct Reply {
  Reply() = default;
  template <class Record>
  requires(!internal::Failure<Record>) Reply(const Record& record) : Body(json::Encode(record)) {}

  static Reply Bytes(std::string bytes);

  std::string Body = "{}";
};

struct Route {
  // What the route demands of a request, and what it does to the bodies.
  enum Form {
    kSealed,             // a signed-in session's MAC; both bodies are sealed
    kUpload,             // likewise, but only the reply is sealed
    kUnsealed,           // likewise, and neither is
    kSigningIn,          // as kSealed, for a session that has its key but is not yet signed in
    kSigningInUnsealed,  // as kUnsealed, for such a session
    kPublic,             // nothing
  };

  std::string_view Pattern;  // as for Request::Match; the first that fits is taken
  Result<Reply> (*Handle)(Call& call);
  Form Is = kSealed;
  bool ChangesNoOverview = false;  // nothing that an overview shows can change: the kept overview stays good
};

using Routes = std::vector<Route>;

Routes SignInRoutes();
Routes EnvironmentRoutes();
Routes TrustLogRoutes();
Routes AccountRoutes();
Routes VaultRoutes();
Routes ItemRoutes();
Routes VaultCreationRoutes();
Routes VaultAccessRoutes();
Routes GroupRoutes();
Routes PeopleRoutes();
Routes ProvisioningRoutes();
Routes ObjectRoutes();
Routes ServiceAccountRoutes();

}  // namespace qx::sandbox
