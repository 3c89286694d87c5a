#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/json.h"
#include "sdk_core/service.h"

// Environments at the service, which sees their names and secrets only sealed.
namespace qx::sdk {

struct Environment {
  json::Value Stored;  // the service's record
  json::Value Key;
  json::Value Overview;  // {"name"}
  json::Value Secrets;   // [{"name", "value", "concealed"}]; null in a listing

  std::string_view ID() const { return Stored["uuid"].String(); }
  std::string_view Name() const { return Overview["name"].String(); }
};

Result<std::vector<Environment>> ListEnvironments(Service& service);

// The one Environment with that ID or name, and the name by which the listing gave it, if it was not by its ID. The
// query never leaves this machine.
struct Resolved {
  std::string ID;
  std::string Name;
};
Result<Resolved> ResolveEnvironment(Service& service, std::string_view query);

// Where a name is given, the record read has to carry it still: a listing from before a rename gives the ID of the
// Environment renamed away, whose own record then names it otherwise.
Result<Environment> LoadEnvironment(Service& service, std::string_view id, std::string_view name = {});
Result<Environment> CreateEnvironment(Service& service, std::string_view name);

// Fails with kConflict if someone else has saved it since it was loaded.
Status SaveEnvironment(Service& service, Environment& environment);

Status DeleteEnvironment(Service& service, std::string_view id);

}  // namespace qx::sdk
