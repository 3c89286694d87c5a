#pragma once

#include <functional>
#include <string_view>

#include "base/io/stream.h"
#include "records/decryptedvaultitem/document_attributes.h"

namespace qx::files {

// Encrypts and uploads the content under that file name.
using Uploader =
    std::function<Result<decryptedvaultitem::DocumentAttributes>(std::string_view name, io::Reader& content)>;

// The file is called by the last element of the name, or of the path when the name is empty.
Result<decryptedvaultitem::DocumentAttributes> UploadFile(const Uploader& upload, std::string_view path,
                                                          std::string_view name);

}  // namespace qx::files
