/*
 * Checks three helpers by what shows outside them: a shell that evaluates the exported lines, the
 * clock around pending reports, and the log and totals after refused requests. Reports and log
 * output outlive a single call, so those tests release the blocked reports and detach the log
 * before they end.
 */
#include "base/log/log.h"
#include "base/task/event.h"
#include "command/account_mode/item_usage.h"
#include "command/account_mode/manual_signin.h"
#include "core/requesttrace/requesttrace.h"
#include "support/testing.h"

namespace qx::command {
namespace {

TEST(SessionExportLines, CannotSmuggleACommandIntoEval) {
  const std::string lines = MUST(SessionExportLines({.Shorthand = "my\necho run\r#", .UserUUID = "U1"}, "token"));
  // A line break from the shorthand that reached eval would run echo as a command, so the output
  // must be the token alone.
  EXPECT_EQ(Shell(R"sh(eval "$(cat)"; echo "$QX_SESSION_U1")sh", lines), "token\n");
  EXPECT_TRUE(FailsWith(SessionExportLines({.UserUUID = "U=1; echo run; X"}, "token"), "user ID"));
}

TEST(ItemUsage, ReportersShareOneBudget) {
  const task::Event release;
  const task::Event sent;
  for (int i = 0; i < 10; ++i) TrackItemUsageReporting([release](time::Duration) { release.Wait(); });
  TrackItemUsageReporting([sent](time::Duration) { sent.Set(); });

  const time::Stopwatch stopwatch;
  WaitForPendingItemUsageReports(300ms);
  // Ten reports still block, so the first wait lasts its full 300ms; this one must not start 10s
  // afresh.
  WaitForPendingItemUsageReports(10s);
  EXPECT_GE(stopwatch.Elapsed(), 300ms);
  EXPECT_LT(stopwatch.Elapsed(), 2s);
  EXPECT_TRUE(sent.IsSet());
  release.Set();
}

TEST(Tracer, LogsAndCountsOnlyServiceRequests) {
  struct Refusing final : http::Transport {
    Result<http::Response> RoundTrip(const http::Request&) override { return Fail("refused"); }
  };
  io::StringWriter lines;
  log::SetOutput(&lines);
  log::SetLevel(log::Level::kDebug);
  requesttrace::Accumulator totals;
  requesttrace::Tracer tracer(std::make_shared<Refusing>(), totals);
  // Only the last path lies under /api/, and its query must stay out of the log.
  for (const std::string path : {"/api", "/apiary/", "/api/v1/x?secret=1"}) {
    EXPECT_TRUE(
        FailsWith(tracer.RoundTrip({.URL = "https://h" + path, .Header = {{"QX-Retry-Reason", "x"}}}), "refused"));
  }
  log::SetLevel(log::Level::kOff);
  log::SetOutput(nullptr);

  EXPECT_EQ(totals.Count(), 1);
  EXPECT_THAT(lines.Text(),
              testing::MatchesRegex("[0-9:APM]+ \\| DEBUG \\| server request err=refused data_source=network "
                                    "dur=[0-9]+ms method=GET path=/api/v1/x retry=true\n"));
  EXPECT_EQ(requesttrace::FormatMillis(1500us) + requesttrace::FormatMillis(400us), "2ms0ms");
}

}  // namespace
}  // namespace qx::command
