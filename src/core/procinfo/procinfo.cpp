/*
 * Finds a lasting identity for the terminal session by climbing from a process through its parents
 * towards the session leader. SessionInfo remembers the last process on the way that isn't the
 * login program, then adds its start ticks to the boot time to get a wall-clock start.
 */
#include "core/procinfo/procinfo.h"

#include <unistd.h>

#include <optional>
#include <string>

#include "base/os/file.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::procinfo {
namespace {

struct Process {
  pid_t PID = 0;
  pid_t Parent = 0;
  int64_t StartTicks = 0;  // since the boot
  bool IsLogin = false;
};

Result<Process> readProcess(std::string_view table, pid_t id) {
  const std::string stat = QX_TRY(os::ReadFile(fmt::format("{}/{}/stat", table, id)));
  // The name in parentheses may hold anything, so count from its end. See proc(5).
  const std::vector<std::string> fields = text::Fields(text::CutLast(stat, ")").After);
  // Counted from 0 after the closing parenthesis, where the state comes first. Start time is field
  // 22 of the whole line, hence 22 - 3 = 19.
  constexpr size_t kParent = 1;
  constexpr size_t kStartTime = 19;
  if (fields.size() <= kStartTime) return Fail("malformed status of process {}", id);

  Process process{.PID = id};
  process.Parent = static_cast<pid_t>(QX_TRY(text::ParseInt(fields[kParent])));
  process.StartTicks = QX_TRY(text::ParseInt(fields[kStartTime]));
  // A link that can't be read counts as not being the login program.
  process.IsLogin = os::ReadLink(fmt::format("{}/{}/exe", table, id)).value_or("") == "/usr/bin/login";
  return process;
}

Result<int64_t> readBootTime(std::string_view table) {
  // The leading line break makes "btime" match at the start of a line.
  const std::string stat = QX_TRY(os::ReadFile(fmt::format("{}/stat", table)));
  return text::ParseInt(text::Cut(text::Cut(stat, "\nbtime ").After, "\n").Before);
}

}  // namespace

Result<ProcessInfo> CurrentSessionInfo() {
  const pid_t session = getsid(0);
  if (session < 0) return Fail("determining process SID: {}", os::SystemError("getsid").Message());
  return SessionInfo("/proc", getpid(), session);
}

Result<ProcessInfo> SessionInfo(std::string_view table, pid_t process, pid_t session) {
  Result<Process> current = readProcess(table, process);
  if (!current) return Fail("getting self: {}", current.error().Message());

  std::optional<Process> anchor;
  // A parent that can't be read ends the climb without an error, keeping the anchor so far. For
  // 300 under shell 200 under login 100, with session 100, the anchor is 200.
  for (; current; current = readProcess(table, current->Parent)) {
    if (!current->IsLogin) anchor = *current;
    if (current->PID == 0) return Fail("did not find session leader");
    if (current->PID == session) break;
  }

  const Result<int64_t> bootTime = readBootTime(table);
  if (!anchor || !bootTime) return Fail("could not access info of any process");
  return ProcessInfo{anchor->PID, time::Time::FromUnix(*bootTime + anchor->StartTicks / sysconf(_SC_CLK_TCK))};
}

}  // namespace qx::procinfo
