#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result/result.h"
#include "plugins/sdk/env_table.h"
#include "plugins/sdk/operations.h"

// The standard provisioners. None of them has anything to deprovision.
namespace qx::provision {

// Sets each variable whose field the item has, even to an empty value.
sdk::ProvisionerPtr EnvVars(sdk::EnvTable table);

using ItemToFileContents = std::function<Result<std::string>(const sdk::ProvisionInput& in)>;

struct FileOptions {
  std::string Filename;     // in the run's temporary directory; empty for a random one
  std::string AtFixedPath;  // wins over Filename. Variables and arguments get it as written, "~/" and all
  std::string SetPathAsEnvVar;
  std::string SetDirAsEnvVar;
  // Templates in which "{{ .Path }}" stands for the file's path: for the end of the command line, and for directly
  // after the command word.
  std::vector<std::string> AddArgs;
  std::vector<std::string> PrependArgs;
};

// Renders a credential file and points the command at it.
sdk::ProvisionerPtr TempFile(ItemToFileContents contents, FileOptions options = {});

// For a plugin with code of its own. A failure becomes a diagnostic.
using ProvisionFunction = std::function<Status(const sdk::ProvisionInput& in, sdk::ProvisionOutput& out)>;
sdk::ProvisionerPtr Custom(std::string description, ProvisionFunction provision);

// For a credential type whose usages bring their own provisioner.
sdk::ProvisionerPtr NoOp();

}  // namespace qx::provision
