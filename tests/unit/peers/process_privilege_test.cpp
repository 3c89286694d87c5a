/*
 * Checks that a process can drop its effective group to its real one and take it back, repeatedly.
 */
#include "peers/desktopapp/process_privilege.h"

#include <unistd.h>

#include "support/testing.h"

namespace qx::processprivilege {
namespace {

// Exits with 0 if the group is right after each switch.
[[noreturn]] void switchGroups(gid_t real, gid_t effective, gid_t restored) {
  bool right = setregid(real, effective) == 0;
  for (int round = 0; round < 2; ++round) {
    Drop();
    right = right && getegid() == real;
    Restore();
    right = right && getegid() == restored;
  }
  _exit(right ? 0 : 1);
}

TEST(ProcessPrivilege, RestoresAnyGroupButZero) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can take other groups";
  // The switches run in a child process, so the test program keeps its own groups. An effective
  // group of 0 is not taken back: the second case stays at 100.
  EXPECT_EXIT(switchGroups(100, 200, 200), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(switchGroups(100, 0, 100), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qx::processprivilege
