#include "terminal/files/upload.h"

#include "base/os/file.h"
#include "base/os/path.h"

namespace qx::files {

Result<decryptedvaultitem::DocumentAttributes> UploadFile(const Uploader& upload, std::string_view path,
                                                          std::string_view name) {
  os::File file = QX_TRY(os::File::Open(path));
  return upload(path::Base(name.empty() ? path : name), file);
}

}  // namespace qx::files
