#include "sandbox/provisioning/scim_bridge.h"

#include "base/json/record.h"

namespace qx::sandbox {
namespace {

constexpr std::string_view kMediaType = "application/scim+json";

Response reply(int status, const json::Value& body) {
  return {.Status = status, .Body = json::Encode(body), .Header = {{"Content-Type", kMediaType}}};
}

Response refuse(int status, std::string_view detail) {
  return reply(status, json::Object{{"schemas", json::Array{"urn:ietf:params:scim:api:messages:2.0:Error"}},
                                    {"status", std::to_string(status)},
                                    {"detail", detail}});
}

json::Value resource(const model::User& user) {
  return json::Object{{"id", user.UUID},
                      {"userName", user.Email},
                      {"displayName", user.Name},
                      {"active", user.State == model::user_state::kProvisioned}};
}

Response create(State& state, const json::Value& body) {
  if (body["schemas"][0].String() != "urn:ietf:params:scim:schemas:core:2.0:User") return refuse(400, "Unknown schema");
  const std::string& email = body["userName"].String();
  if (email.empty() || !body["active"].Bool()) return refuse(400, "An active user with a userName is required");
  if (state.UserByEmail(email) != nullptr) return refuse(409, "User exists");

  const std::string id = NewUpperCaseID();
  model::User& user = state.Users[id].Record;
  user = {.UUID = id,
          .Email = email,
          .Name = body["displayName"].String(),
          .State = std::string(model::user_state::kProvisioned),
          .Type = std::string(model::user_type::kMember),
          .Language = body["preferredLanguage"].String()};
  return reply(201, resource(user));
}

Response patch(State& state, std::string_view id, const json::Value& body) {
  if (body["schemas"][0].String() != "urn:ietf:params:scim:api:messages:2.0:PatchOp")
    return refuse(400, "Unknown schema");
  const json::Value& operation = body["Operations"][0];
  const bool* active = operation["value"].IfBool();
  if (operation["op"].String() != "replace" || operation["path"].String() != "active" || active == nullptr) {
    return refuse(400, "Only replacing active is supported");
  }
  const auto found = state.Users.find(id);
  if (found == state.Users.end()) return refuse(404, "No such user");

  model::User& user = found->second.Record;
  user.State = *active ? model::user_state::kProvisioned : model::user_state::kProvisionSuspended;
  return reply(200, resource(user));
}

Response serve(State& state, const Request& request) {
  if (request.Header.Get("Authorization") != fmt::format("Bearer {}", SCIMBridge::kToken))
    return refuse(401, "Invalid token");
  if (request.Header.Get("Content-Type") != kMediaType) return refuse(415, "Unsupported media type");
  const auto body = json::Decode<json::Value>(request.Body);
  if (!body) return refuse(400, "Invalid JSON");

  if (request.Match("POST /scim/v2/Users")) return create(state, *body);
  if (const auto args = request.Match("PATCH /scim/v2/Users/*")) return patch(state, args->front(), *body);
  return refuse(404, "No such endpoint");
}

}  // namespace

SCIMBridge::SCIMBridge(Service& service, const Certificate& certificate)
    : server_([&service](const Request& request) { return serve(*service.Lock(), request); }, certificate) {}

}  // namespace qx::sandbox
