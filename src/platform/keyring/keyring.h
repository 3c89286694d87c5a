#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

// Reads the secrets that other tools keep in the operating system's keyrings. Nothing is ever written or created, and a
// store that does not exist opens as an empty one.
namespace qx::keyring {

enum class Backend { kSecretService, kKWallet, kKeyCtl, kPass, kFile };

// "secret-service", "kwallet", "keyctl", "pass" or "file".
std::string_view BackendName(Backend backend);

// In order of preference. The first two need a session bus, and DISABLE_KWALLET=1 turns the second off.
std::vector<Backend> AvailableBackends();

// Where a tool files its secrets.
struct Config {
  std::string ServiceName;              // names the wallet and the kernel keyring
  std::string SecretServiceCollection;  // empty: the service name
  std::string KWalletAppID = "keyring";
  std::string KWalletFolder = "keyring";
  std::string FileDir;  // may begin with "~/"
};

inline constexpr Sentinel ErrKeyNotFound{"the specified item could not be found in the keyring"};

class Keyring {
 public:
  virtual ~Keyring() = default;

  virtual Result<std::vector<std::string>> Keys() = 0;

  // An entry's data, or ErrKeyNotFound. A locked store may ask the user to unlock it. The entries of the file backend
  // are encrypted under a passphrase that we do not have: they can be listed, but not read.
  virtual Result<std::string> Get(const std::string& key) = 0;
};

Result<std::unique_ptr<Keyring>> Open(Backend backend, const Config& config);

}  // namespace qx::keyring
