#pragma once

#include <span>

#include "plugins/registry/registry.h"
#include "plugins/sdk/diagnostics.h"
#include "records/local/item.h"
#include "secrets/subprocess/subprocess.h"

namespace qx::model {
class Session;
}

// Runs a wrapped command. When it fails, the process ends with its status, after removing the run's files and stopping
// the local plugins.
namespace qx::runner {

struct CredentialConfiguration {
  local::DecryptedVaultItem Item;
  registry::CredentialTypeListing Credential;
  sdk::ProvisionerPtr UsageProvisioner;  // null for the type's default
};

struct ErrProvisioning : ErrorDetail {
  explicit ErrProvisioning(std::vector<sdk::Diagnostic> errors) : Errors(std::move(errors)) {}
  std::string Message() const override;

  std::vector<sdk::Diagnostic> Errors;
};

// What all provisioners of one run share.
struct Invocation {
  const schema::Executable& Executable;
  std::vector<std::string> CommandLine;  // each provisioner starts from this one
  std::string HomeDir;
  std::string TempDir;
  std::string AccountID;
  std::string_view CacheKey;
};

// The child's command line and files, and what is to be added to its environment. Reads and updates the plugin cache.
Result<subprocess::Child> Provision(std::span<const CredentialConfiguration> configurations,
                                    const Invocation& invocation);

Status Run(std::span<const CredentialConfiguration> configurations, const qxio::IO& io,
           std::vector<std::string> commandLine, const model::Session& session, const schema::Executable& executable);

// For a call that needs no credentials.
Status RunUnchanged(const qxio::IO& io, std::vector<std::string> commandLine);

}  // namespace qx::runner
