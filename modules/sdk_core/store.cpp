#include "sdk_core/store.h"

#include "runtime/crypto.h"
#include "sdk_core/host.h"

namespace qx::sdk {
namespace {

constexpr std::string_view kCollection = "/api/v1/environments";

// A sealed reply proves only that the service sent it once: a proxy that sees the traffic could give an older one
// again. So every record of an Environment is held to the highest content version of it that this process has seen, in
// a listing, a read or a write's reply, which the host keeps with what it has seen of everything else.

// Whether this process has read the listing, which a read by ID alone would have nothing to hold to.
bool& listed() {
  static bool read = false;
  return read;
}

Status admit(const json::Value& stored) {
  const std::string_view id = stored["uuid"].String();
  const uint64_t sent = stored["contentVersion"].Uint();
  const uint64_t known = NoteVersion(id, sent);
  if (sent < known && known == kDeleted)
    return Fail("the service answered with Environment ", id, ", which was deleted");
  if (sent < known) {
    return Fail("the service answered with an older version of Environment ", id, ": its content version is ",
                json::Decimal(sent), ", where ", json::Decimal(known), " is known");
  }
  return {};
}

Error inDoubt(Error failure) {
  failure.Message += " (the request may have taken effect)";
  return failure;
}

// The reply to a write names the Environment written and, for a change, a content version newer than the one the change
// was sent against: the reply to an earlier write leaves unknown whether the service took this one.
Status admitWrite(const json::Value& reply, std::string_view id, std::string_view what, const uint64_t* basedOn) {
  if (reply["uuid"].String() != id) {
    return inDoubt(Fail("the service answered the ", what, " of Environment ", id, " with Environment \"",
                        reply["uuid"].String(), "\""));
  }
  const uint64_t sent = reply["contentVersion"].Uint();
  if (basedOn != nullptr && sent <= *basedOn) {
    return inDoubt(Fail("the service answered the ", what, " of Environment ", id, " with content version ",
                        json::Decimal(sent), ", where the change was based on ", json::Decimal(*basedOn)));
  }
  Status admitted = admit(reply);
  return admitted ? admitted : inDoubt(std::move(admitted.error()));
}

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

// The listing's summaries, each no older than what this process has seen of it.
Result<json::Value> readListing(Service& service) {
  json::Value reply = QX_TRY(service.Send("GET", kCollection));
  // Every listing has the member, so one without it, such as another route's reply, would list none.
  if (!reply["environments"].IsArray()) return Fail("the service's listing of Environments has no list of them");
  for (const json::Value& stored : reply["environments"].Elements()) QX_TRY(admit(stored));
  listed() = true;
  return reply;
}

}  // namespace

Result<std::vector<Environment>> ListEnvironments(Service& service) {
  const json::Value reply = QX_TRY(readListing(service));
  return openAll(service, reply["environments"]);
}

Result<Resolved> ResolveEnvironment(Service& service, std::string_view query) {
  const json::Value reply = QX_TRY(readListing(service));
  for (const json::Value& stored : reply["environments"].Elements()) {
    if (stored["uuid"].String() == query) return Resolved{std::string(query), ""};
  }

  std::string ids;
  size_t matches = 0;
  for (const Environment& environment : QX_TRY(openAll(service, reply["environments"]))) {
    if (environment.Name() == query) ids += Concat({matches++ > 0 ? ", " : "", environment.ID()});
  }
  if (matches == 0) return Fail("no Environment matches \"", query, "\". Specify the Environment by its ID or name");
  if (matches > 1) return Fail("more than one Environment is named \"", query, "\". Specify one by its ID: ", ids);
  return Resolved{ids, std::string(query)};
}

Result<Environment> LoadEnvironment(Service& service, std::string_view id, std::string_view name) {
  const std::string path = QX_TRY(pathOf(id));
  // Without a listing the read goes on, held to what else is known.
  if (!listed()) Ignore(readListing(service));
  Result<json::Value> stored = service.Send("GET", path);
  if (!stored && stored.error().Code == kNotFound) return Fail("no Environment has the ID \"", id, "\"");

  Environment environment = QX_TRY(open(service, QX_TRY(std::move(stored)), id));
  QX_TRY(admit(environment.Stored));
  if (!name.empty() && environment.Name() != name) {
    return Fail("the service answered the request for Environment ", id, ", found as \"", name,
                "\", with an Environment that \"", name, "\" does not name");
  }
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
  QX_TRY(admitWrite(environment.Stored, id, "creation", nullptr));
  return environment;
}

Status SaveEnvironment(Service& service, Environment& environment) {
  json::Value body = QX_TRY(sealContent(environment));
  const uint64_t basedOn = environment.Stored["contentVersion"].Uint();
  body.Set("contentVersion", environment.Stored["contentVersion"]);
  const std::string id(environment.ID());
  environment.Stored = QX_TRY(service.Send("PUT", QX_TRY(pathOf(id)), body));
  return admitWrite(environment.Stored, id, "change", &basedOn);
}

Status DeleteEnvironment(Service& service, std::string_view id) {
  QX_TRY(service.Send("DELETE", QX_TRY(pathOf(id))));
  // Known as deleted, so that no listing or record from before brings it back.
  NoteVersion(id, kDeleted);
  return {};
}

}  // namespace qx::sdk
