#include "velmo/device/uuid.h"

#include "base/os/env.h"
#include "base/os/path.h"
#include "core/safety/safety.h"
#include "core/uuid/uuid.h"
#include "state/config/config.h"

namespace qx::device {
namespace {

Result<std::string> legacyPath() { return path::Join(QX_TRY(config::ConfigDir()), ".device"); }

// Empty when there is no such file.
Result<std::string> readLocalDeviceFile() {
  const Result<std::string> bytes = safety::ReadFile(QX_TRY(legacyPath()));
  if (!bytes.ok()) return os::IsNotExist(bytes.error()) ? Result<std::string>("") : bytes;
  uuid::UUID id;
  bytes->copy(id.Bytes.data(), id.Bytes.size());
  return id.Short();
}

// Empty when there is none.
Result<std::string> getExistingDeviceUUID() {
  if (std::string id = os::Getenv("QX_DEVICE"); uuid::IsShort(id)) return id;
  if (std::string id = QX_TRY(config::GetDeviceUUID()); uuid::IsShort(id)) return id;
  return readLocalDeviceFile();
}

}  // namespace

Result<bool> HasExistingDeviceUUID() { return !QX_TRY(getExistingDeviceUUID()).empty(); }

Result<std::string> CreateNewDeviceUUID() { return QX_TRY(uuid::New()).Short(); }

Result<std::string> ReadDeviceUUID() {
  std::string id = QX_TRY(getExistingDeviceUUID());
  if (!id.empty() && id == QX_TRY(readLocalDeviceFile())) {
    QX_TRY(config::SetDeviceUUID(id));
    QX_TRY(safety::DeleteFile(QX_TRY(legacyPath())));
  }
  return id;
}

Result<std::string> ReadOrCreateDeviceUUID() {
  std::string id = QX_TRY(ReadDeviceUUID());
  return id.empty() ? SaveDeviceUUID(QX_TRY(CreateNewDeviceUUID())) : id;
}

// Commands started at once in a new home would each make one; the first stored is the device's.
Result<std::string> SaveDeviceUUID(std::string_view uuid) { return config::KeepDeviceUUID(uuid); }

}  // namespace qx::device
