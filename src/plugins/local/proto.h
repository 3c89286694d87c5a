#pragma once

#include <map>
#include <string>
#include <string_view>

#include "plugins/sdk/importing.h"
#include "plugins/sdk/provisioning.h"
#include "plugins/sdk/schema/plugin.h"

// What qx and a local plugin say to each other. docs/local-plugins.md describes it for other languages.
namespace qx::localplugin::proto {

inline constexpr uint32_t kProtocolVersion = 3;

inline constexpr std::string_view kCookieVariable = "QX_PLUGIN_MAGIC_COOKIE";
inline constexpr std::string_view kVersionVariable = "QX_PLUGIN_PROTOCOL";
inline constexpr std::string_view kCertificateVariable = "QX_PLUGIN_HOST_CERTIFICATE";

inline constexpr std::string_view kGetPlugin = "Plugin.GetPlugin";
inline constexpr std::string_view kDescription = "Plugin.CredentialProvisionerDescription";
inline constexpr std::string_view kProvision = "Plugin.CredentialProvisionerProvision";
inline constexpr std::string_view kDeprovision = "Plugin.CredentialProvisionerDeprovision";
inline constexpr std::string_view kImport = "Plugin.CredentialImport";
inline constexpr std::string_view kNeedsAuth = "Plugin.ExecutableNeedsAuth";

// The first line of a plugin's standard output. Every version of the protocol must keep the key "protocol".
struct Greeting {
  std::optional<uint32_t> Protocol;
  std::string Certificate;

  static void Describe(auto& self, auto& field) {
    field("protocol", self.Protocol);
    field("certificate", self.Certificate);
  }
};

// Identifiers are positions in the plugin's record.
enum class CredentialID : size_t {};
enum class ExecutableID : size_t {};

struct CredentialUsageID {
  ExecutableID Executable{};
  size_t Usage = 0;

  static void Describe(auto& self, auto& field) {
    field("Executable", self.Executable);
    field("Usage", self.Usage);
  }
};

struct ProvisionerID {
  bool IsDefaultProvisioner = false;
  CredentialID Credential{};
  CredentialUsageID CredentialUsage;

  static void Describe(auto& self, auto& field) {
    field("IsDefaultProvisioner", self.IsDefaultProvisioner);
    field("Credential", self.Credential);
    field("CredentialUsage", self.CredentialUsage);
  }
};

// Such as "plugin.Executables[0].Uses[1].Provisioner".
std::string String(CredentialID id);
std::string String(ExecutableID id);
std::string String(const CredentialUsageID& id);
std::string String(const ProvisionerID& id);

struct GetPluginResponse {
  using Flags = std::map<std::string, bool>;  // by the text of an identifier; absent means false

  schema::Plugin Plugin;
  Flags CredentialHasImporter;
  Flags ExecutableHasNeedAuth;
  Flags CredentialUsageHasProvisioner;

  static void Describe(auto& self, auto& field) {
    field("Plugin", self.Plugin);
    field("CredentialHasImporter", self.CredentialHasImporter);
    field("ExecutableHasNeedAuth", self.ExecutableHasNeedAuth);
    field("CredentialUsageHasProvisioner", self.CredentialUsageHasProvisioner);
  }
};

struct ProvisionCredentialRequest {
  proto::ProvisionerID ProvisionerID;
  sdk::ProvisionInput ProvisionInput;
  sdk::ProvisionOutput ProvisionOutput;

  static void Describe(auto& self, auto& field) {
    field("ProvisionerID", self.ProvisionerID);
    field("ProvisionInput", self.ProvisionInput);
    field("ProvisionOutput", self.ProvisionOutput);
  }
};

struct DeprovisionCredentialRequest {
  proto::ProvisionerID ProvisionerID;
  sdk::DeprovisionInput DeprovisionInput;
  sdk::DeprovisionOutput DeprovisionOutput;

  static void Describe(auto& self, auto& field) {
    field("ProvisionerID", self.ProvisionerID);
    field("DeprovisionInput", self.DeprovisionInput);
    field("DeprovisionOutput", self.DeprovisionOutput);
  }
};

struct ImportCredentialRequest {
  proto::CredentialID CredentialID{};
  sdk::ImportInput ImportInput;
  sdk::ImportOutput ImportOutput;

  static void Describe(auto& self, auto& field) {
    field("CredentialID", self.CredentialID);
    field("ImportInput", self.ImportInput);
    field("ImportOutput", self.ImportOutput);
  }
};

struct ExecutableNeedsAuthRequest {
  proto::ExecutableID ExecutableID{};
  sdk::NeedsAuthenticationInput NeedsAuthenticationInput;

  static void Describe(auto& self, auto& field) {
    field("ExecutableID", self.ExecutableID);
    field("NeedsAuthenticationInput", self.NeedsAuthenticationInput);
  }
};

}  // namespace qx::localplugin::proto
