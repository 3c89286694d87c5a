/*
 * Lays the desktop app's own answers over another configuration. Load reads settings.json and
 * policies.json from the app's settings directory and hands both to a Config, which picks between
 * them on each call. The files are read once, so a later change to them shows only after another
 * Load.
 */
#include "peers/desktopapp/settings.h"

#include "base/json/record.h"
#include "base/log/log.h"
#include "base/os/env.h"
#include "base/os/path.h"
#include "core/safety/safety.h"
#include "state/config/overlay.h"

namespace qx::desktopsettings {
namespace {

struct AppSettings {
  bool CLISharedLockStateEnabled = false;

  static void Describe(auto& self, auto& field) {
    field("developers.cliSharedLockState.enabled", self.CLISharedLockStateEnabled);
  }
};

struct PolicyDefinition {
  bool Enabled = false;  // whether the policy is enforced
  bool EnableCliIntegration = false;

  static void Describe(auto& self, auto& field) {
    field("enabled", self.Enabled);
    field("enableCliIntegration", self.EnableCliIntegration);
  }
};

// Policy and PoliciesFile only mirror the nesting of the file; readPolicy unwraps them down to the
// definition.
struct Policy {
  PolicyDefinition Definition;

  static void Describe(auto& self, auto& field) { field("definition", self.Definition); }
};

struct PoliciesFile {
  Policy CLIIntegration;

  static void Describe(auto& self, auto& field) { field("cli-integration", self.CLIIntegration); }
};

class Config final : public config::Overlay {
 public:
  Config(std::shared_ptr<config::Config> base, AppSettings settings, PolicyDefinition policy)
      : Overlay(std::move(base)), settings_(settings), policy_(policy) {}

  // An enforced policy wins in both directions. With Enabled true and EnableCliIntegration false
  // the answer is false, even if the user has switched the setting on. With Enabled false,
  // EnableCliIntegration is not looked at.
  bool GetSystemAuthEnabled() const override {
    return policy_.Enabled ? policy_.EnableCliIntegration : settings_.CLISharedLockStateEnabled;
  }
  bool IsSystemAuthUserControlled() const override { return !policy_.Enabled; }

 private:
  AppSettings settings_;
  PolicyDefinition policy_;
};

Result<AppSettings> readSettings(std::string_view directory) {
  const std::string text = QX_TRY(safety::ReadFile(path::Join(directory, "settings.json")), "read file");
  return QX_TRY(json::Decode<AppSettings>(text), "decode file");
}

Result<PolicyDefinition> readPolicy(std::string_view directory) {
  const std::string text = QX_TRY(safety::ReadFile(path::Join(directory, "policies.json")), "reading policies file");
  return QX_TRY(json::Decode<PoliciesFile>(text), "unmarshalling policies file").CLIIntegration.Definition;
}

}  // namespace

Result<std::shared_ptr<config::Config>> Load(std::shared_ptr<config::Config> base) {
  const std::string directory =
      path::Join(QX_TRY(os::ConfigDir(), "determine setting location"), "Torvane", "settings");
  const AppSettings settings = QX_TRY(readSettings(directory));
  // Kept as a Result and not passed to QX_TRY, because a missing or broken policies file must not
  // make Load fail.
  const Result<PolicyDefinition> policy = readPolicy(directory);
  if (!policy) log::Warn("no enforced policies found", {{"err", policy.error()}});
  // Without a policy, the default definition has Enabled false, so the user's setting decides.
  return std::make_shared<Config>(std::move(base), settings, policy.value_or({}));
}

}  // namespace qx::desktopsettings
