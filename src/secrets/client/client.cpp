#include "secrets/client/client.h"

#include "base/os/env.h"
#include "peers/connect/client.h"
#include "secrets/client/connect_client.h"
#include "secrets/client/parameter.h"
#include "secrets/client/velmo_client.h"

namespace qx::client {

Result<std::string> Client::GetSecret(const output::SecretReference& reference) {
  const output::QueryParameter* parameter = QX_TRY(internal::ParameterOf(reference));
  return parameter != nullptr ? GetFieldWithParameter(reference, *parameter) : GetValue(reference);
}

std::unique_ptr<Client> NewClient(SessionInitializer newAPI) {
  Result<connect::Client> server = connect::NewClientFromEnvironment();
  if (server) return std::make_unique<ConnectClient>(*std::move(server));
  std::optional<Error> unused;
  if (os::LookupEnv(connect::kHostVariable) || os::LookupEnv(connect::kTokenVariable)) unused = server.error();
  return std::make_unique<VelmoClient>(std::move(newAPI), std::move(unused));
}

}  // namespace qx::client
