#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "plugins/sdk/document/document.h"
#include "plugins/sdk/importing.h"
#include "plugins/sdk/operations.h"

namespace qx::importer {

// Parsers that go line by line give up on a line of this size.
inline constexpr size_t kMaxLineSize = 64 << 10;

class FileContents {
 public:
  explicit FileContents(std::string bytes) : bytes_(std::move(bytes)) {}

  const std::string& ToString() const { return bytes_; }
  Result<document::Node> ToJSON() const { return document::ParseJSON(bytes_); }
  Result<document::Node> ToYAML() const { return document::ParseYAML(bytes_); }
  Result<document::Node> ToTOML() const { return document::ParseTOML(bytes_); }
  Result<document::Node> ToINI() const { return document::ParseINI(bytes_); }
  Result<document::Node> ToXML() const { return document::ParseXML(bytes_); }

 private:
  std::string bytes_;
};

// Adds what it finds to the attempt. Its failure becomes an error of the attempt and voids the candidates; to report a
// fault and keep them, use AddError.
using FileParser =
    std::function<Status(const FileContents& contents, const sdk::ImportInput& in, sdk::ImportAttempt& attempt)>;

// One attempt for the file, which stays empty when there is none. A path that begins with "~/" is read below the home
// directory, and an absolute one below the root directory.
sdk::Importer TryFile(std::string path, FileParser parser);

}  // namespace qx::importer
