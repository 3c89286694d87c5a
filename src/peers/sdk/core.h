#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/record.h"
#include "base/task/context.h"
#include "platform/wasm/plugin.h"

// The host of the SDK core, the WebAssembly module that does all work on Environments.
namespace qx::sdk {

struct ClientConfig {
  std::string SAToken;
  std::string Language;
  std::string SDKVersion;
  std::string IntegrationName;
  std::string IntegrationVersion;
  std::string RequestLibraryName;
  std::string RequestLibraryVersion;
  std::string SystemOS;
  std::string SystemOSVersion;
  std::string SystemArch;
  std::string QxUserAgent;
  std::string UserAgent;
  std::string XDrummalinClient;
  std::string SignInAddress;

  static void Describe(auto& self, auto& field) {
    field("serviceAccountToken", self.SAToken, json::kOmitEmpty);
    field("programmingLanguage", self.Language, json::kOmitEmpty);
    field("sdkVersion", self.SDKVersion, json::kOmitEmpty);
    field("integrationName", self.IntegrationName, json::kOmitEmpty);
    field("integrationVersion", self.IntegrationVersion, json::kOmitEmpty);
    field("requestLibraryName", self.RequestLibraryName, json::kOmitEmpty);
    field("requestLibraryVersion", self.RequestLibraryVersion, json::kOmitEmpty);
    field("os", self.SystemOS, json::kOmitEmpty);
    field("osVersion", self.SystemOSVersion, json::kOmitEmpty);
    field("architecture", self.SystemArch, json::kOmitEmpty);
    field("qxUserAgent", self.QxUserAgent, json::kOmitEmpty);
    field("userAgent", self.UserAgent, json::kOmitEmpty);
    field("xDrummalinClient", self.XDrummalinClient, json::kOmitEmpty);
    field("signInAddress", self.SignInAddress, json::kOmitEmpty);
  }
};

// What a typed client needs of the core. A failure carries the core's error text as it stands.
class Core {
 public:
  virtual ~Core() = default;
  virtual Result<uint64_t> InitClient(const ClientConfig& config) = 0;
  virtual Result<std::string> Invoke(uint64_t clientID, std::string_view method, json::Object parameters) = 0;
  virtual void ReleaseClient(uint64_t clientID) = 0;
};

// An instance of the module. Calls from any thread run one after the other.
class SharedCore final : public Core {
 public:
  explicit SharedCore(std::unique_ptr<wasm::Plugin> plugin) : plugin_(std::move(plugin)) {}
  SharedCore(const SharedCore&) = delete;
  ~SharedCore() override { closeHeld(); }

  Result<uint64_t> InitClient(const ClientConfig& config) override;
  Result<std::string> Invoke(uint64_t clientID, std::string_view method, json::Object parameters) override;
  void ReleaseClient(uint64_t clientID) override;

  // Once closed, the core takes no more calls.
  void Close();

 private:
  Result<std::string> call(std::string_view name, std::string input);
  void closeHeld();

  std::mutex mutex_;
  std::unique_ptr<wasm::Plugin> plugin_;  // null once closed
};

using CorePtr = std::shared_ptr<SharedCore>;

// The process's core, loaded on first use. A caller waits for a load that is under way, and retries one that failed.
Result<CorePtr> GetSharedCore(const task::Context& context = {});

// Gives the core its session, as JSON. It runs inside a call of the core, and so must not make one.
using SessionFunction = std::function<std::string()>;
void InitSessionInjection(SessionFunction getSession);  // at most once
bool IsGetSessionInjected();

std::vector<wasm::HostFunction> ImportedFunctions();

}  // namespace qx::sdk
