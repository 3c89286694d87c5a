/*
 * Exports the entry points that the host calls to make a client, run an operation on it and
 * release it. Each goes through serve, which parses the input, runs one handler and sends back
 * either its output or an error. The handlers share one list of clients, so an ID from init_client
 * works in later calls until it is released.
 */
#include <memory>

#include "runtime/kernel.h"
#include "sdk_core/operations.h"

namespace qx::sdk {
namespace {

// A client's ID is its place here. A released one leaves a gap, so that no ID is ever issued twice.
std::vector<std::unique_ptr<Service>>& clients() {
  // Allocated and never freed, so the clients have no destructor to run at exit.
  static auto& all = *new std::vector<std::unique_ptr<Service>>;
  return all;
}

Result<std::unique_ptr<Service>*> findClient(const json::Value& id) {
  // The range test must precede the indexing. The last test catches a released client: after IDs 0
  // and 1, releasing 0 empties its place, and the next client still gets 2.
  if (id.IsNull() || id.Uint() >= clients().size() || !clients()[id.Uint()]) return Fail("invalid client id");
  // Points at the place in the list, not at the Service, so that releaseClient can empty it.
  // Adding a client may move the list and end the pointer's validity.
  return &clients()[id.Uint()];
}

Result<json::Value> initClient(const json::Value& config) {
  // Service later cuts the host name out of this address by looking for "//", so an address
  // without it is refused here.
  if (config["signInAddress"].String().find("://") == std::string_view::npos) {
    return Fail("the client needs the sign-in address of an injected session");
  }
  clients().push_back(std::make_unique<Service>(config));
  return json::Value(clients().size() - 1);
}

Result<json::Value> invoke(const json::Value& input) {
  Service& service = **QX_TRY(findClient(input["invocation"]["clientId"]));
  const json::Value& call = input["invocation"]["parameters"];
  return Invoke(service, call["name"].String(), call["parameters"]);
}

Result<json::Value> releaseClient(const json::Value& id) {
  QX_TRY(findClient(id))->reset();
  return json::Value();
}

int serve(Result<json::Value> handle(const json::Value&)) {
  Result<json::Value> input = json::Parse(kernel::Input());
  Result<json::Value> output = input ? handle(*input) : input.error();
  if (output) {
    kernel::SetOutput(json::Encode(*output));
    return 0;
  }
  // The code goes out as "name", and is empty for a failure of no particular kind.
  kernel::SetError(json::Encode(json::Object({{"name", output.error().Code}, {"message", output.error().Message}})));
  return 1;
}

}  // namespace

QX_EXPORT("init_client") int ExportInitClient() { return serve(initClient); }
QX_EXPORT("invoke") int ExportInvoke() { return serve(invoke); }
QX_EXPORT("release_client") int ExportReleaseClient() { return serve(releaseClient); }

}  // namespace qx::sdk
