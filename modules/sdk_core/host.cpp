/*
 * Wraps what the core imports from the host: random bytes, the session, the clock and the record
 * of object versions. Strings and JSON travel as kernel blocks, numbers directly.
 */
#include "sdk_core/host.h"

#include "runtime/crypto.h"
#include "runtime/kernel.h"

namespace qx {

namespace host {
QX_IMPORT("qx-core", "random_fill_imported") kernel::Block RandomFill(uint32_t count);
QX_IMPORT("qx-core", "get_session_imported") kernel::Block GetSession(uint64_t ignored);
QX_IMPORT("qx-now", "unix_time_milliseconds_imported") int64_t UnixTimeMilliseconds();
QX_IMPORT("qx-core", "note_version") uint64_t NoteVersion(kernel::Block id, uint64_t version);
}  // namespace host

std::string crypto::RandomBytes(size_t count) { return kernel::Take(host::RandomFill(count)); }

Result<json::Value> sdk::CurrentSession() {
  json::Value answer = QX_TRY(json::Parse(kernel::Take(host::GetSession(0))));
  // The answer is an envelope of "status" and "value". Any status but "Success" becomes the same
  // error, so the host's own reason isn't passed on.
  if (answer["status"].String() != "Success") return Fail("no session is available. Run 'qx signin' and try again");
  return answer["value"];
}

uint64_t sdk::UnixMilliseconds() { return host::UnixTimeMilliseconds(); }

uint64_t sdk::NoteVersion(std::string_view id, uint64_t version) {
  return host::NoteVersion(kernel::Give(id), version);
}

}  // namespace qx
