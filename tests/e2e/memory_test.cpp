#include <algorithm>

#include "base/text/strings.h"
#include "e2e/harness.h"

namespace qx::e2e {
namespace {

class MemoryTest : public QxTest {};

// Memory runs out at a different step for each limit: loading a library, starting a thread, on a helper thread in the
// middle of a request. Each ends in one line that says so, never in a signal.
TEST_F(MemoryTest, RunningOutEndsInOneLineNamingMemory) {
  if (kSanitized) GTEST_SKIP() << "a checked build reserves more address space than any limit tried here";
  SignIn();
  Box().Seed.AddLogin(Box().Shared, "Db", "admin", "hunter2");
  Ok({"environment", "create", "Staging"});
  // Below the size at which the loader can map qx and its libraries, it is the loader that says so, before any of qx
  // runs: the limits start where qx itself starts.
  int least = 16;
  while (Sh(fmt::format("prlimit --as={} qx --version", least << 20)).Code != 0) {
    least += 4;
    ASSERT_LE(least, 72) << "qx does not start even in 72 MiB";
  }
  for (const char* command : {"qx read qx://Shared/Db/password", "qx environment list"}) {
    for (int mebibytes = least; mebibytes <= 72; mebibytes += 4) {
      const Outcome outcome = Sh(fmt::format("prlimit --as={} {}", mebibytes << 20, command));
      SCOPED_TRACE(fmt::format("{} in {} MiB", command, mebibytes));
      ASSERT_NE(outcome.Code, -1) << outcome;
      if (outcome.Code == 0) continue;
      EXPECT_THAT(outcome.Err, HasSubstr("memory"));
      if (text::Contains(outcome.Err, "out of memory")) {
        EXPECT_EQ(outcome.Code, 1) << outcome;
      }
      EXPECT_EQ(std::count(outcome.Err.begin(), outcome.Err.end(), '\n'), 1) << outcome.Err;
      EXPECT_EQ(outcome.Out, "");
    }
  }
}

// No frame holds a large buffer, and the threads that qx starts have stacks of their own size, so that 64 KiB of stack
// is enough. Below what the main thread needs, qx says so in one line that names the limit.
TEST_F(MemoryTest, ASmallStackIsEnoughOrNamed) {
  if (kSanitized)
    GTEST_SKIP() << "a checked build's frames take several times the stack, and it reports an overflow itself";
  SignIn();
  Box().Seed.AddLogin(Box().Shared, "Db", "admin", "hunter2");
  Box().Seed.AddDocument(Box().Shared, "Notes", "notes.txt", "a note");
  for (const int kibibytes : {64, 20}) {
    for (const char* command :
         {"qx read qx://Shared/Db/password", "qx item get Db --fields username", "qx document get Notes"}) {
      StopDaemon();
      // The first starts a daemon under the same limit, and the second reads its copies.
      for (const char* warmth : {"cold", "warm"}) {
        const Outcome outcome = Sh(fmt::format("ulimit -s {}; {}", kibibytes, command));
        SCOPED_TRACE(fmt::format("{} in {} KiB, {}", command, kibibytes, warmth));
        if (kibibytes == 64 || outcome.Code == 0) {
          EXPECT_EQ(outcome.Code, 0) << outcome;
          EXPECT_EQ(outcome.Err, "");
        } else {
          EXPECT_EQ(outcome.Code, 1) << outcome;
          EXPECT_EQ(outcome.Err, fmt::format("out of stack: its limit (ulimit -s) is {} KiB\n", kibibytes));
        }
      }
    }
  }
}

}  // namespace
}  // namespace qx::e2e
