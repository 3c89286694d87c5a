#include "core/uuid/uuid.h"
#include "sandbox/service/route.h"

namespace qx::sandbox {
namespace {

// The body of both writes. Strings are refused in place of the messages, so no client can store a name in the clear.
struct Write {
  std::string UUID;
  uint32_t ContentVersion = 0;
  crypto::JweB EncKey;
  crypto::JweB EncOverview;
  crypto::JweB EncSecrets;

  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("contentVersion", self.ContentVersion);
    field("encKey", self.EncKey);
    field("encOverview", self.EncOverview);
    field("encSecrets", self.EncSecrets);
  }
};

json::Value summary(const Call& call, const std::string& id, const Environment& environment) {
  return json::Object{{"uuid", id},
                      {"contentVersion", environment.ContentVersion},
                      {"createdAt", environment.CreatedAt.RFC3339()},
                      {"updatedAt", environment.UpdatedAt.RFC3339()},
                      {"encKey", json::ToValue(environment.Keys.at(call.Session->UserUUID))},
                      {"encOverview", json::ToValue(environment.EncOverview)}};
}

Result<Environment*> open(const Call& call) {
  Environment* environment = QX_TRY(Find(call.Stored.Environments, call.Args[0]));
  if (!environment->Keys.contains(call.Session->UserUUID)) return Refusal(404);
  return environment;
}

Status store(Environment& environment, const std::string& id, const Write& write) {
  for (const crypto::JweB* message : {&write.EncOverview, &write.EncSecrets}) {
    if (message->KID != id || message->IV.empty() || message->Data.empty()) return Fail("content is not sealed");
  }
  environment.EncOverview = write.EncOverview;
  environment.EncSecrets = write.EncSecrets;
  environment.UpdatedAt = time::Time::Now().UTC();
  ++environment.ContentVersion;
  return {};
}

Result<Reply> list(Call& call) {
  json::Array visible;
  for (const auto& [id, environment] : call.Stored.Environments) {
    if (environment.Keys.contains(call.Session->UserUUID)) visible.push_back(summary(call, id, environment));
  }
  return json::Object{{"environments", std::move(visible)}};
}

Result<Reply> create(Call& call) {
  const auto write = QX_TRY(call.Read<Write>());
  if (!uuid::IsShort(write.UUID)) return Fail("malformed uuid");
  if (write.EncKey.KID != call.Me().Keyset.UUID) return Fail("the key is not sealed for its creator");
  if (call.Stored.Environments.contains(write.UUID)) return Refusal(409);

  Environment environment{.Keys = {{call.Session->UserUUID, write.EncKey}}};
  QX_TRY(store(environment, write.UUID, write));
  environment.CreatedAt = environment.UpdatedAt;
  return summary(call, write.UUID, call.Stored.Environments[write.UUID] = environment);
}

Result<Reply> get(Call& call) {
  const Environment& environment = *QX_TRY(open(call));
  json::Value record = summary(call, call.Args[0], environment);
  record.Set("encSecrets", json::ToValue(environment.EncSecrets));
  return record;
}

Result<Reply> replace(Call& call) {
  Environment& environment = *QX_TRY(open(call));
  const auto write = QX_TRY(call.Read<Write>());
  if (write.ContentVersion != environment.ContentVersion) return Refusal(409);
  QX_TRY(store(environment, call.Args[0], write));
  return summary(call, call.Args[0], environment);
}

Result<Reply> remove(Call& call) {
  QX_TRY(open(call));
  call.Stored.Environments.erase(call.Args[0]);
  return Reply();
}

}  // namespace

Routes EnvironmentRoutes() {
  return {
      {"GET /api/v1/environments", list},        {"POST /api/v1/environments", create},
      {"GET /api/v1/environments/*", get},       {"PUT /api/v1/environments/*", replace},
      {"DELETE /api/v1/environments/*", remove},
  };
}

}  // namespace qx::sandbox
