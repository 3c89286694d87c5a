#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the framework calls in a plugin. An operation never prints or prompts, and has no error result: it fills its
// output, failures included, and the framework acts on that afterwards. The records are in provisioning.h and
// importing.h, which a plugin without code of its own does not need.
namespace qx::sdk {

struct ProvisionInput;
struct ProvisionOutput;
struct DeprovisionInput;
struct DeprovisionOutput;
struct ImportInput;
struct ImportOutput;

// Turns an item's fields into what a wrapped command needs.
class Provisioner {
 public:
  virtual ~Provisioner() = default;

  virtual void Deprovision(const DeprovisionInput& /*in*/, DeprovisionOutput& /*out*/) const {}
  virtual std::string Description() const = 0;
  virtual void Provision(const ProvisionInput& in, ProvisionOutput& out) const = 0;
};

using ProvisionerPtr = std::shared_ptr<const Provisioner>;

// Looks for credentials that are already on the machine, making one attempt for each place.
using Importer = std::function<void(const ImportInput& in, ImportOutput& out)>;

struct NeedsAuthenticationInput {
  std::string CredentialType;            // its display name for a usage's rule; empty for an executable's
  std::vector<std::string> CommandArgs;  // without the command word

  static void Describe(auto& self, auto& field) {
    field("CredentialType", self.CredentialType);
    field("CommandArgs", self.CommandArgs);
  }
};

// Whether a call needs credentials. An absent rule counts as yes.
using NeedsAuthentication = std::function<bool(const NeedsAuthenticationInput& in)>;

}  // namespace qx::sdk
