/*
 * Uploads a document's content from a file or from standard input, and checks beforehand that
 * piped data is there when no path was given.
 */
#include "command/document/source.h"

#include "base/os/path.h"
#include "velmo/api/items.h"

namespace qx::command {

Status DocumentSource::Validate(const qxio::IO& io) const {
  if (isStdin() && !io.IsInputPiped()) return Fail("expected data on stdin but none found");
  return {};
}

Result<decryptedvaultitem::DocumentAttributes> DocumentSource::Upload(velmo::API& api, const qxio::IO& io,
                                                                      std::string_view pipedName) const {
  if (isStdin()) return api.Items().UploadDocument(fileName_.IsSet() ? fileName_.Value() : pipedName, io.Stdin());
  // Opened before the upload call, so an unreadable path fails without a request.
  os::File file = QX_TRY(os::File::Open(path_));
  return api.Items().UploadDocument(fileName_.IsSet() ? fileName_.Value() : path::Base(path_), file);
}

}  // namespace qx::command
