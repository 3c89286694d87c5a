#include "base/os/file.h"
#include "base/text/pattern.h"
#include "e2e/harness.h"

namespace qx::e2e {
namespace {

using Readme = QxTest;

TEST_F(Readme, EveryExampleRunsOnTheSampleAccount) {
  SignIn();
  const std::string readme = MUST(os::ReadFile(SourcePath("README.md")));
  const auto examples = text::Pattern("(?s)```sh\n(.*?)```").FindAll(readme);
  ASSERT_THAT(examples, Not(IsEmpty()));
  for (const text::Pattern::Groups& example : examples) {
    const Outcome outcome = Sh(fmt::format("set -e\n{}", example[1]));
    EXPECT_EQ(outcome.Code, 0) << example[1] << outcome;
  }
}

}  // namespace
}  // namespace qx::e2e
