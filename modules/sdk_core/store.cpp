#include "sdk_core/store.h"

#include "runtime/crypto.h"

namespace qx::sdk {
namespace {

constexpr std::string_view kCollection = "/api/v1/environments";

// Refuses all but an ID, which keeps a mistyped name out of the request and any text inside its path segment.
Result<std::string> pathOf(std::string_view id) {
  constexpr size_t kIDLength = 26;
  if (id.size() != kIDLength || id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != id.npos) {
    return Fail("\"", id, "\" isn't an Environment ID. Run 'qx environment list' to see the IDs");
  }
  return Concat({kCollection, "/", id});
}

// The key names its Environment from inside the seal, so that the service cannot pass one off as another.
Result<Environment> open(Service& service, const json::Value& stored, std::string_view id) {
  const std::string context = Concat({"can't decrypt Environment ", id});
  Environment opened{.Stored = stored, .Key = QX_TRY(service.OpenForUser(stored["encKey"]), context)};
  if (opened.ID() != id || opened.Key["kid"].String() != id) return Fail(context, ": its key belongs to another");
  opened.Overview = QX_TRY(crypto::Open(opened.Key, stored["encOverview"]), context);
  if (!opened.Overview["name"].IsString()) return Fail(context, ": it has no name");
  return opened;
}

Result<json::Value> sealContent(const Environment& environment) {
  return json::Object({{"encOverview", QX_TRY(crypto::Seal(environment.Key, environment.Overview))},
                       {"encSecrets", QX_TRY(crypto::Seal(environment.Key, environment.Secrets))}});
}

Result<std::vector<Environment>> openAll(Service& service, const json::Value& listing) {
  std::vector<Environment> environments;
  environments.reserve(listing.Elements().size());
  for (const json::Value& stored : listing.Elements()) {
    environments.push_back(QX_TRY(open(service, stored, stored["uuid"].String())));
  }
  return environments;
}

}  // namespace

Result<std::vector<Environment>> ListEnvironments(Service& service) {
  const json::Value reply = QX_TRY(service.Send("GET", kCollection));
  return openAll(service, reply["environments"]);
}

Result<std::string> ResolveEnvironment(Service& service, std::string_view query) {
  const json::Value reply = QX_TRY(service.Send("GET", kCollection));
  for (const json::Value& stored : reply["environments"].Elements()) {
    if (stored["uuid"].String() == query) return std::string(query);
  }

  std::string ids;
  size_t matches = 0;
  for (const Environment& environment : QX_TRY(openAll(service, reply["environments"]))) {
    if (environment.Name() == query) ids += Concat({matches++ > 0 ? ", " : "", environment.ID()});
  }
  if (matches == 0) return Fail("no Environment matches \"", query, "\". Specify the Environment by its ID or name");
  if (matches > 1) return Fail("more than one Environment is named \"", query, "\". Specify one by its ID: ", ids);
  return ids;
}

Result<Environment> LoadEnvironment(Service& service, std::string_view id) {
  Result<json::Value> stored = service.Send("GET", QX_TRY(pathOf(id)));
  if (!stored && stored.error().Code == kNotFound) return Fail("no Environment has the ID \"", id, "\"");

  Environment environment = QX_TRY(open(service, QX_TRY(std::move(stored)), id));
  const std::string context = Concat({"can't decrypt the secrets of Environment ", id});
  environment.Secrets = QX_TRY(crypto::Open(environment.Key, environment.Stored["encSecrets"]), context);
  if (!environment.Secrets.IsArray()) return Fail(context, ": they are not a list");
  return environment;
}

Result<Environment> CreateEnvironment(Service& service, std::string_view name) {
  const std::string id = crypto::NewID();
  Environment environment{
      .Key = crypto::NewSymmetricKey(id), .Overview = json::Object({{"name", name}}), .Secrets = json::Array()};
  json::Value body = QX_TRY(sealContent(environment));
  body.Set("uuid", id);
  body.Set("encKey", QX_TRY(service.SealForUser(environment.Key)));
  environment.Stored = QX_TRY(service.Send("POST", kCollection, body));
  return environment;
}

Status SaveEnvironment(Service& service, Environment& environment) {
  json::Value body = QX_TRY(sealContent(environment));
  body.Set("contentVersion", environment.Stored["contentVersion"]);
  environment.Stored = QX_TRY(service.Send("PUT", QX_TRY(pathOf(environment.ID())), body));
  return {};
}

Status DeleteEnvironment(Service& service, std::string_view id) {
  QX_TRY(service.Send("DELETE", QX_TRY(pathOf(id))));
  return {};
}

}  // namespace qx::sdk
