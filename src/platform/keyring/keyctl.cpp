#include <linux/keyctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "base/os/error.h"
#include "base/text/strings.h"
#include "platform/keyring/backends.h"

namespace qx::keyring {
namespace {

using Serial = int32_t;

// The kernel answers with the size that it needs, which may change between two calls.
Result<std::string> fetch(int operation, Serial key) {
  std::string bytes;
  while (true) {
    const long size = syscall(SYS_keyctl, operation, static_cast<long>(key), bytes.data(), bytes.size());
    if (size < 0) return os::SystemError("keyctl");
    const bool complete = static_cast<size_t>(size) <= bytes.size();
    bytes.resize(size);
    if (complete) return bytes;
  }
}

class KernelKeyring final : public Keyring {
 public:
  explicit KernelKeyring(Serial ring) : ring_(ring) {}

  Result<std::vector<std::string>> Keys() override {
    std::vector<std::string> names;
    for (const auto& [name, key] : QX_TRY(userKeys())) names.push_back(name);
    return names;
  }

  Result<std::string> Get(const std::string& key) override {
    const auto keys = QX_TRY(userKeys());
    if (!keys.contains(key)) return ErrKeyNotFound;
    return fetch(KEYCTL_READ, keys.at(key));
  }

 private:
  Result<std::map<std::string, Serial>> userKeys() const {
    std::map<std::string, Serial> keys;
    if (ring_ < 0) return keys;

    const std::string links = QX_TRY(fetch(KEYCTL_READ, ring_));
    for (size_t offset = 0; offset + sizeof(Serial) <= links.size(); offset += sizeof(Serial)) {
      Serial key = 0;
      std::memcpy(&key, &links[offset], sizeof key);
      // "type;uid;gid;permissions;name" and a NUL. A key that has expired has no description.
      const auto parts = text::Split(fetch(KEYCTL_DESCRIBE, key).value_or("").c_str(), ";", 5);
      if (parts.size() == 5 && parts[0] == "user") keys[parts[4]] = key;
    }
    return keys;
  }

  Serial ring_;  // negative when there is none
};

}  // namespace

Result<std::unique_ptr<Keyring>> OpenKeyCtl(const Config& config) {
  // Containers refuse the call altogether, which is as good as having no such keyring.
  long ring = -1;
  for (const long scope : {KEY_SPEC_SESSION_KEYRING, KEY_SPEC_USER_KEYRING}) {
    if (ring < 0) ring = syscall(SYS_keyctl, KEYCTL_SEARCH, scope, "keyring", config.ServiceName.c_str(), 0L);
  }
  return std::make_unique<KernelKeyring>(static_cast<Serial>(ring));
}

}  // namespace qx::keyring
