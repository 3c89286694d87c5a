#include "plugins/local/proto.h"

namespace qx::localplugin::proto {

std::string String(CredentialID id) { return fmt::format("plugin.Credentials[{}]", static_cast<size_t>(id)); }

std::string String(ExecutableID id) { return fmt::format("plugin.Executables[{}]", static_cast<size_t>(id)); }

std::string String(const CredentialUsageID& id) { return fmt::format("{}.Uses[{}]", String(id.Executable), id.Usage); }

std::string String(const ProvisionerID& id) {
  if (id.IsDefaultProvisioner) return String(id.Credential) + ".DefaultProvisioner";
  return String(id.CredentialUsage) + ".Provisioner";
}

}  // namespace qx::localplugin::proto
