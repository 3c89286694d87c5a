/*
 * Keeps each bookmark in a file of its own, named after its ID and holding base64 text.
 */
#include "peers/trustlog/bookmarks.h"

#include "base/encoding/encoding.h"
#include "base/os/path.h"
#include "core/safety/safety.h"
#include "state/config/config.h"

namespace qx::trustlog {
namespace {

Result<std::string> bookmarkPath(std::string_view id) {
  if (id.empty()) return Fail("trustlog: empty bookmark ID");
  const std::string directory = path::Join(QX_TRY(config::ConfigDir()), "trustlog");
  QX_TRY(safety::MkdirAll(directory));
  // Two hex digits a byte keep a separator in the ID out of the path: "a/b" becomes one name of
  // six characters.
  return path::Join(directory, hex::Encode(id));
}

}  // namespace

Result<std::optional<std::string>> GetBookmark(std::string_view id) {
  const Result<std::string> text = safety::ReadFile(QX_TRY(bookmarkPath(id)));
  // Only a file that isn't there means no bookmark. Other read failures are returned.
  if (!text && os::IsNotExist(text.error())) return std::nullopt;
  return QX_TRY(base64::RelaxedBase64URLDecodeString(QX_TRY(text)));
}

Status WriteBookmark(std::string_view id, std::string_view bookmark) {
  return safety::OverwriteFile(QX_TRY(bookmarkPath(id)), base64::RawURLEncode(bookmark));
}

}  // namespace qx::trustlog
