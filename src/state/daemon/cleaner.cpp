/*
 * Removes session files in passes. A pass fails when the files cannot be listed, or when there are
 * some and none can be judged.
 */
#include "state/daemon/cleaner.h"

#include "state/sessionfile/sessionfile.h"

namespace qx::daemon {
namespace {

constexpr int kMaxFailures = 3;

}  // namespace

time::Duration Cleaner::Run() {
  report_("Cleaning session files...\n");
  // Failures add up, as a good pass does not reset them; the count passes 3 at the fourth.
  if (failures_ > kMaxFailures) return 1min;
  if (!pass()) ++failures_;
  return 10min;
}

bool Cleaner::pass() {
  const auto files = sessionfile::GetSessionFilesFromDisk();
  if (!files) {
    complain(files.error());
    return false;
  }
  bool judgedAny = false;
  size_t removed = 0;
  for (const sessionfile::SessionFile& file : *files) {
    const Result<bool> expired = file.Expired();
    if (!expired) complain(expired.error());
    judgedAny |= expired.ok();
    // A file whose expiry cannot be told is removed too.
    if (expired.value_or(true)) {
      Ignore(file.Remove());
      ++removed;
    }
  }
  report_(fmt::format("Removed {} session files.\n", removed));
  return judgedAny || files->empty();
}

void Cleaner::complain(const Error& error) { report_(fmt::format("Couldn't remove session files: {}\n", error)); }

}  // namespace qx::daemon
