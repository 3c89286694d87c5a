#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/keyring/keyring.h"

namespace qx::keyring {

Result<std::unique_ptr<Keyring>> OpenSecretService(const Config& config);
Result<std::unique_ptr<Keyring>> OpenKWallet(const Config& config);
Result<std::unique_ptr<Keyring>> OpenKeyCtl(const Config& config);
Result<std::unique_ptr<Keyring>> OpenPass();
Result<std::unique_ptr<Keyring>> OpenFileStore(const Config& config);

// All stores but the kernel's hold an entry as a JSON record, with its data in base64.
Result<std::string> EntryData(std::string_view record);

}  // namespace qx::keyring
