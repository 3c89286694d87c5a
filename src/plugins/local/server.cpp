#include "plugins/local/server.h"

#include <unistd.h>

#include <cstdlib>

#include "base/json/record.h"
#include "base/os/env.h"
#include "core/settings/settings.h"
#include "platform/rpc/rpc.h"
#include "platform/tls/connection.h"
#include "plugins/local/proto.h"

namespace qx::localplugin {
namespace {

template <class T>
const T* at(const std::vector<T>& list, auto position) {
  const auto index = static_cast<size_t>(position);
  return index < list.size() ? &list[index] : nullptr;
}

Error lacks(std::string_view operation, const auto& id) { return Fail("no {} at {}", operation, proto::String(id)); }

proto::GetPluginResponse describe(const schema::Plugin& plugin) {
  proto::GetPluginResponse response{.Plugin = plugin};
  for (size_t i = 0; i < plugin.Credentials.size(); ++i) {
    response.CredentialHasImporter[String(proto::CredentialID{i})] = plugin.Credentials[i].Importer != nullptr;
  }
  for (size_t i = 0; i < plugin.Executables.size(); ++i) {
    const schema::Executable& executable = plugin.Executables[i];
    const proto::ExecutableID id{i};
    response.ExecutableHasNeedAuth[String(id)] = executable.NeedsAuth != nullptr;
    for (size_t j = 0; j < executable.Uses.size(); ++j) {
      response.CredentialUsageHasProvisioner[String(proto::CredentialUsageID{id, j})] =
          executable.Uses[j].Provisioner != nullptr;
    }
  }
  return response;
}

Result<sdk::ProvisionerPtr> findProvisioner(const schema::Plugin& plugin, const proto::ProvisionerID& id) {
  sdk::ProvisionerPtr found;
  if (id.IsDefaultProvisioner) {
    if (const auto* credential = at(plugin.Credentials, id.Credential)) found = credential->DefaultProvisioner;
  } else if (const auto* executable = at(plugin.Executables, id.CredentialUsage.Executable)) {
    if (const auto* usage = at(executable->Uses, id.CredentialUsage.Usage)) found = usage->Provisioner;
  }
  if (!found) return lacks("provisioner", id);
  return found;
}

Result<std::string> answer(const schema::Plugin& plugin, std::string_view method, std::string_view argument) {
  if (method == proto::kGetPlugin) return json::Encode(describe(plugin));
  if (method == proto::kDescription) {
    const auto id = QX_TRY(json::Decode<proto::ProvisionerID>(argument));
    return json::Encode(QX_TRY(findProvisioner(plugin, id))->Description());
  }
  if (method == proto::kProvision) {
    auto request = QX_TRY(json::Decode<proto::ProvisionCredentialRequest>(argument));
    QX_TRY(findProvisioner(plugin, request.ProvisionerID))->Provision(request.ProvisionInput, request.ProvisionOutput);
    return json::Encode(request.ProvisionOutput);
  }
  if (method == proto::kDeprovision) {
    auto request = QX_TRY(json::Decode<proto::DeprovisionCredentialRequest>(argument));
    const sdk::ProvisionerPtr provisioner = QX_TRY(findProvisioner(plugin, request.ProvisionerID));
    provisioner->Deprovision(request.DeprovisionInput, request.DeprovisionOutput);
    return json::Encode(request.DeprovisionOutput);
  }
  if (method == proto::kImport) {
    auto request = QX_TRY(json::Decode<proto::ImportCredentialRequest>(argument));
    const auto* credential = at(plugin.Credentials, request.CredentialID);
    if (credential == nullptr || !credential->Importer) return lacks("importer", request.CredentialID);
    credential->Importer(request.ImportInput, request.ImportOutput);
    return json::Encode(request.ImportOutput);
  }
  if (method == proto::kNeedsAuth) {
    const auto request = QX_TRY(json::Decode<proto::ExecutableNeedsAuthRequest>(argument));
    const auto* executable = at(plugin.Executables, request.ExecutableID);
    if (executable == nullptr || !executable->NeedsAuth) return lacks("needs-auth rule", request.ExecutableID);
    return json::Encode(executable->NeedsAuth(request.NeedsAuthenticationInput));
  }
  return Fail("unknown method {}", Quote(method));
}

Status serve(const schema::Plugin& plugin) {
  if (os::Getenv(proto::kCookieVariable) != settings::kPluginHandshakeCookie) {
    return Fail(
        "This program is a shell plugin for qx. To use it, copy it to plugins/local in qx's configuration "
        "directory.");
  }
  const auto certificate = tls::Certificate::Generate({});
  QX_TRY(os::Stdout().Print("{}\n", json::Encode(proto::Greeting{proto::kProtocolVersion, certificate.PEM})));

  // A program that an operation starts must not inherit the socket, or it could take qx's calls.
  os::File socket(fcntl(os::Stdin().Descriptor(), F_DUPFD_CLOEXEC, 0), "socket");
  const os::File nothing = QX_TRY(os::File::Open("/dev/null"));
  dup2(nothing.Descriptor(), os::Stdin().Descriptor());

  const std::string hostPEM = os::Getenv(proto::kCertificateVariable);
  const auto connection = QX_TRY(tls::Connection::Establish(socket, tls::Role::kServer, certificate, hostPEM));
  return rpc::Serve(*connection, *connection, [&](std::string_view method, std::string_view argument) {
    return answer(plugin, method, argument);
  });
}

}  // namespace

int Serve(const schema::Plugin& plugin) {
  const Status served = serve(plugin);
  if (served) return EXIT_SUCCESS;
  Ignore(os::Stderr().Print("{}\n", served.error()));
  return EXIT_FAILURE;
}

}  // namespace qx::localplugin
