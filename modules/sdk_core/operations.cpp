/*
 * Carries out the operations on Environments and their secrets. Invoke picks a function by the
 * operation's name. Reads resolve the Environment, load it through the store and shape the result
 * as JSON. Edits are small functions that change a loaded Environment in memory, and apply wraps
 * them in the loading, saving and retrying. Failures travel back as Results, so an edit that fails
 * is never saved.
 */
#include "sdk_core/operations.h"

#include "sdk_core/store.h"

namespace qx::sdk {
namespace {

using json::Value;

// The name comes from the decrypted overview and the rest from the service's record. Secrets are
// not touched, so this also works on an Environment from a listing, whose secrets were not opened.
Value describe(const Environment& environment) {
  return json::Object({{"id", environment.ID()},
                       {"name", environment.Name()},
                       {"contentVersion", environment.Stored["contentVersion"]},
                       {"createdAt", environment.Stored["createdAt"]},
                       {"updatedAt", environment.Stored["updatedAt"]}});
}

// A concealed value leaves the core only on request.
Value shown(Value secret, bool reveal) {
  if (!reveal && secret["concealed"].Bool()) secret.Set("value", "");
  return secret;
}

Result<Resolved> resolve(Service& service, const Value& parameters) {
  return ResolveEnvironment(service, parameters["environment_name_id"].String());
}

// Held to the name by which it was found, if any.
Result<Environment> load(Service& service, const Resolved& resolved) {
  return LoadEnvironment(service, resolved.ID, resolved.Name);
}

Result<Environment> load(Service& service, const Value& parameters) {
  return load(service, QX_TRY(resolve(service, parameters)));
}

// Gives a pointer into the Environment's own list, so that callers can edit or erase the secret in
// place. It holds until the list grows or shrinks. The loop runs on after a match, because a
// second secret of that name makes the request ambiguous, and picking the first could change the
// wrong one.
Result<Value*> findSecret(Environment& environment, const Value& parameters) {
  const std::string_view name = parameters["secret_name"].String();
  Value* found = nullptr;
  for (Value& secret : environment.Secrets.Elements()) {
    if (secret["name"].String() != name) continue;
    if (found != nullptr) return Fail("more than one secret is named \"", name, "\". Rename one in the Torvane app");
    found = &secret;
  }
  if (found == nullptr) return Fail("Environment \"", environment.Name(), "\" has no secret named \"", name, "\"");
  return found;
}

Status checkName(const Value& name) { return name.String().empty() ? Fail("the name is empty") : Status(); }

// Names are compared exactly, so "Key" and "key" may stand side by side.
Status checkNewSecretName(const Environment& environment, const Value& name) {
  QX_TRY(checkName(name));
  for (const Value& secret : environment.Secrets.Elements()) {
    if (secret["name"].String() != name.String()) continue;
    return Fail("Environment \"", environment.Name(), "\" already has a secret named \"", name.String(), "\"");
  }
  return {};
}

// An edit of a loaded Environment, which gives the operation's result; null stands for the Environment as saved.
using Change = Result<Value>(Environment&, const Value& parameters);

// Starts over when another writer came between, so that neither change is lost.
Result<Value> apply(Service& service, const Value& parameters, Change change) {
  constexpr int kAttempts = 20;
  // Resolved once, outside the loop, so that all attempts stay with the same Environment even if
  // names change meanwhile.
  const Resolved resolved = QX_TRY(resolve(service, parameters));
  for (int attempt = 1;; ++attempt) {
    // Each attempt loads afresh, which brings the newest content version for the save, and runs
    // the edit again on that content. If another writer has just added secret "A", a createSecret
    // of "A" that met a conflict fails its name check on the second attempt.
    Environment environment = QX_TRY(load(service, resolved));
    const Value result = QX_TRY(change(environment, parameters));
    Status saved = SaveEnvironment(service, environment);
    // The save has replaced the stored record with the service's reply, so the description carries
    // the new content version.
    if (saved) return result.IsNull() ? describe(environment) : result;
    // Only a conflict is worth another try, and the 20th conflict in a row is returned as it is.
    // Any other error may come from a write that took effect, so repeating it could apply the edit
    // twice.
    if (saved.error().Code != kConflict || attempt == kAttempts) return saved.error();
  }
}

Result<Value> rename(Environment& environment, const Value& parameters) {
  QX_TRY(checkName(parameters["name"]));
  environment.Overview.Set("name", parameters["name"]);
  return Value();
}

Result<Value> createSecret(Environment& environment, const Value& parameters) {
  const Value& input = parameters["input"];
  QX_TRY(checkNewSecretName(environment, input["name"]));
  // A secret is concealed unless the input says otherwise: leaving the member out or giving null
  // counts as true.
  const bool concealed = input["concealed"].IsNull() || input["concealed"].Bool();
  const Value secret =
      json::Object({{"name", input["name"]}, {"value", input["value"].String()}, {"concealed", concealed}});
  environment.Secrets.Append(secret);
  return shown(secret, false);
}

Result<Value> editSecret(Environment& environment, const Value& parameters) {
  const Value& input = parameters["input"];
  Value& secret = *QX_TRY(findSecret(environment, parameters));
  // The new name is checked only if it differs, since the secret would otherwise clash with
  // itself: editing "A" with the name "A" must pass. The check comes before the first Set.
  if (!input["name"].IsNull() && input["name"].String() != secret["name"].String()) {
    QX_TRY(checkNewSecretName(environment, input["name"]));
  }
  for (const std::string_view key : {"name", "value", "concealed"}) {
    // A null or absent member keeps its old value, so a caller sends just what changes. An empty
    // string is not null, and does clear the value.
    if (!input[key].IsNull()) secret.Set(key, input[key]);
  }
  return shown(secret, false);
}

Result<Value> deleteSecret(Environment& environment, const Value& parameters) {
  std::vector<Value>& secrets = environment.Secrets.Elements();
  // The distance from the start of the list turns the pointer into an index: the third secret
  // gives 2. If the secret isn't found, QX_TRY returns before anything is erased.
  secrets.erase(secrets.begin() + (QX_TRY(findSecret(environment, parameters)) - secrets.data()));
  return Value();
}

// A name already in use is not refused here. Once two Environments share one, resolving by that
// name fails and asks for an ID.
Result<Value> create(Service& service, const Value& parameters) {
  QX_TRY(checkName(parameters["environment_name"]));
  return describe(QX_TRY(CreateEnvironment(service, parameters["environment_name"].String())));
}

Result<Value> get(Service& service, const Value& parameters) { return describe(QX_TRY(load(service, parameters))); }

Result<Value> list(Service& service) {
  Value all = json::Array();
  for (const Environment& environment : QX_TRY(ListEnvironments(service))) all.Append(describe(environment));
  return all;
}

// One found by name is read first, so that only one whose record still carries the name is deleted.
Result<Value> remove(Service& service, const Value& parameters) {
  const Resolved resolved = QX_TRY(resolve(service, parameters));
  // The name is empty when the query was an ID. That path opens nothing, so an Environment that
  // can't be decrypted can still be deleted by its ID.
  if (!resolved.Name.empty()) QX_TRY(load(service, resolved));
  QX_TRY(DeleteEnvironment(service, resolved.ID));
  return Value();
}

Result<Value> getVariables(Service& service, const Value& parameters) {
  // Takes an ID alone: there is no resolve step, and the store refuses text that doesn't have the
  // form of an ID.
  const Environment environment = QX_TRY(LoadEnvironment(service, parameters["environment_id"].String()));
  Value variables = json::Array();
  for (const Value& secret : environment.Secrets.Elements()) {
    // Values go out as they are, concealed ones too, with the flag passed on as "masked".
    variables.Append(
        json::Object({{"name", secret["name"]}, {"value", secret["value"]}, {"masked", secret["concealed"]}}));
  }
  Value response;
  response.Set("variables", std::move(variables));
  return response;
}

Result<Value> getSecret(Service& service, const Value& parameters) {
  Environment environment = QX_TRY(load(service, parameters));
  return shown(*QX_TRY(findSecret(environment, parameters)), parameters["reveal"].Bool());
}

Result<Value> listSecrets(Service& service, const Value& parameters) {
  Value secrets = QX_TRY(load(service, parameters)).Secrets;
  const bool reveal = parameters["reveal"].Bool();
  for (Value& secret : secrets.Elements()) secret = shown(std::move(secret), reveal);
  return secrets;
}

}  // namespace

// Names must match exactly. The edits share apply and differ just in the function they hand to it.
Result<Value> Invoke(Service& service, std::string_view name, const Value& parameters) {
  if (name == "EnvironmentsCreate") return create(service, parameters);
  if (name == "EnvironmentsGet") return get(service, parameters);
  if (name == "EnvironmentsList") return list(service);
  if (name == "EnvironmentsEdit") return apply(service, parameters, rename);
  if (name == "EnvironmentsDelete") return remove(service, parameters);
  if (name == "EnvironmentsGetVariables") return getVariables(service, parameters);
  if (name == "EnvironmentsGetSecret") return getSecret(service, parameters);
  if (name == "EnvironmentsListSecrets") return listSecrets(service, parameters);
  if (name == "EnvironmentsCreateSecret") return apply(service, parameters, createSecret);
  if (name == "EnvironmentsEditSecret") return apply(service, parameters, editSecret);
  if (name == "EnvironmentsDeleteSecret") return apply(service, parameters, deleteSecret);
  return Fail("this SDK core doesn't support the operation ", name);
}

}  // namespace qx::sdk
