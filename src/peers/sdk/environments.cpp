/*
 * Turns operations on Environments into named calls of the SDK core, each with a JSON object of
 * parameters. Client::Invoke sends the call and decodes the reply into the type asked for, so the
 * methods keep no state beyond their client. Writes that carry a secret's value check it first,
 * and a refused value never reaches the core.
 */
#include "peers/sdk/environments.h"

#include "base/text/unicode.h"

namespace qx::sdk {
namespace {

// The key that says which environment an operation works on. GetVariables is the exception and
// sends environment_id.
constexpr char kQuery[] = "environment_name_id";

struct GetVariablesResponse {
  std::vector<EnvironmentVariable> Variables;

  static void Describe(auto& self, auto& field) { field("variables", self.Variables); }
};

// JSON would store a replacement character for each invalid byte, and with that a different secret.
Status checkStorable(const std::optional<std::string>& value) {
  // No value at all passes, so an edit may leave it out. A lone byte 0xFF is refused.
  if (value && !text::IsValidUTF8(*value)) return Fail("the secret's value isn't valid UTF-8 text");
  return {};
}

}  // namespace

// Hands over a copy of the client, which keeps its ID in the core taken for as long as the
// returned object lives.
EnvironmentsAPI Client::Environments() const { return EnvironmentsAPI(*this); }

Result<Environment> EnvironmentsAPI::Create(std::string_view name) const {
  return client_.Invoke<Environment>("EnvironmentsCreate", {{"environment_name", name}});
}

Result<Environment> EnvironmentsAPI::Get(std::string_view environment) const {
  return client_.Invoke<Environment>("EnvironmentsGet", {{kQuery, environment}});
}

Result<std::vector<Environment>> EnvironmentsAPI::List() const {
  return client_.Invoke<std::vector<Environment>>("EnvironmentsList");
}

Result<Environment> EnvironmentsAPI::Edit(std::string_view environment, std::string_view name) const {
  // The first parameter selects the environment, the second is its new name.
  return client_.Invoke<Environment>("EnvironmentsEdit", {{kQuery, environment}, {"name", name}});
}

Status EnvironmentsAPI::Delete(std::string_view environment) const {
  return client_.Invoke("EnvironmentsDelete", {{kQuery, environment}});
}

Result<std::vector<EnvironmentVariable>> EnvironmentsAPI::GetVariables(std::string_view environmentID) const {
  const json::Object parameters{{"environment_id", environmentID}};
  // The core wraps the variables in an object, unlike the plain arrays that List and ListSecrets
  // decode, so they are taken out here.
  return QX_TRY(client_.Invoke<GetVariablesResponse>("EnvironmentsGetVariables", parameters)).Variables;
}

Result<EnvironmentSecret> EnvironmentsAPI::CreateSecret(std::string_view environment,
                                                        const CreateEnvironmentSecretInput& input) const {
  QX_TRY(checkStorable(input.Value));
  return client_.Invoke<EnvironmentSecret>("EnvironmentsCreateSecret",
                                           {{kQuery, environment}, {"input", json::ToValue(input)}});
}

Result<EnvironmentSecret> EnvironmentsAPI::GetSecret(std::string_view environment, std::string_view name,
                                                     bool reveal) const {
  // The flag is only passed on: nothing here hides a value that the reply contains.
  return client_.Invoke<EnvironmentSecret>("EnvironmentsGetSecret",
                                           {{kQuery, environment}, {"secret_name", name}, {"reveal", reveal}});
}

Result<std::vector<EnvironmentSecret>> EnvironmentsAPI::ListSecrets(std::string_view environment, bool reveal) const {
  return client_.Invoke<std::vector<EnvironmentSecret>>("EnvironmentsListSecrets",
                                                        {{kQuery, environment}, {"reveal", reveal}});
}

Result<EnvironmentSecret> EnvironmentsAPI::EditSecret(std::string_view environment, std::string_view name,
                                                      const EditEnvironmentSecretInput& input) const {
  // Checked as in CreateSecret, since an edit can replace the value too.
  QX_TRY(checkStorable(input.Value));
  return client_.Invoke<EnvironmentSecret>(
      "EnvironmentsEditSecret", {{kQuery, environment}, {"secret_name", name}, {"input", json::ToValue(input)}});
}

Status EnvironmentsAPI::DeleteSecret(std::string_view environment, std::string_view name) const {
  return client_.Invoke("EnvironmentsDeleteSecret", {{kQuery, environment}, {"secret_name", name}});
}

}  // namespace qx::sdk
