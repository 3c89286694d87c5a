#include "platform/keyring/keyring.h"

#include "base/json/record.h"
#include "base/os/env.h"
#include "platform/keyring/backends.h"
#include "platform/keyring/bus.h"

namespace qx::keyring {
namespace {

struct BackendEntry {
  std::string Data;

  static void Describe(auto& self, auto& field) { field("Data", self.Data, json::kBase64); }
};

}  // namespace

std::string_view BackendName(Backend backend) {
  constexpr std::string_view kNames[] = {"secret-service", "kwallet", "keyctl", "pass", "file"};
  return kNames[static_cast<int>(backend)];
}

std::vector<Backend> AvailableBackends() {
  std::vector<Backend> backends;
  if (Bus::Connect().ok()) {
    backends.push_back(Backend::kSecretService);
    if (os::Getenv("DISABLE_KWALLET") != "1") backends.push_back(Backend::kKWallet);
  }
  backends.insert(backends.end(), {Backend::kKeyCtl, Backend::kPass, Backend::kFile});
  return backends;
}

Result<std::unique_ptr<Keyring>> Open(Backend backend, const Config& config) {
  switch (backend) {
    case Backend::kSecretService: return OpenSecretService(config);
    case Backend::kKWallet: return OpenKWallet(config);
    case Backend::kKeyCtl: return OpenKeyCtl(config);
    case Backend::kPass: return OpenPass();
    case Backend::kFile: return OpenFileStore(config);
  }
  Panic("unknown keyring backend");
}

Result<std::string> EntryData(std::string_view record) {
  return QX_TRY(json::Decode<BackendEntry>(record), "invalid keyring entry").Data;
}

}  // namespace qx::keyring
