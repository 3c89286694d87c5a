#include <algorithm>
#include <tuple>

#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/text/strings.h"
#include "e2e/harness.h"

namespace qx::e2e {
namespace {

constexpr char kFileRoute[] = "GET /api/v2/file/*/*/*";

bool isTemporary(std::string_view name) { return text::Contains(name, ".tmp-") || name.starts_with(".qx-partial"); }

// Files that a writer left while it was at work.
std::vector<std::string> temporariesIn(const std::string& directory) {
  std::vector<std::string> names = os::ReadDir(directory).value_or({});
  std::erase_if(names, [](const std::string& name) { return !isTemporary(name); });
  return names;
}

class FileSystemTest : public QxTest {
 protected:
  void SetUp() override {
    SignIn();
    Box().Seed.AddLogin(Box().Shared, "Db", "admin", "hunter2");
    Box().Seed.AddDocument(Box().Shared, "Notes", "notes.txt", std::string(200000, 'n'));
    MUST(os::Mkdir(Home + "/out"));
  }
};

// A size limit and a full disk are errors that name the file; what was being written is not left in part.
TEST_F(FileSystemTest, ASizeLimitOrAFullDiskFailsTheWriteAndLeavesNoPart) {
  Root.Write("home/template", std::string(20000, 't') + "{{ qx://Shared/Db/password }}");
  const std::string account = fmt::format("qx account add --address {} --email {} --secret-key {} --raw",
                                          Box().Service.URL(), Box().Owner.Email, Box().Owner.SecretKey.String());
  const std::string config = Home + "/.config/qx";
  const std::vector<std::string> kept = MUST(os::ReadDir(config));
  // Each limit, as a script's first line and as what goes before qx, for a file of at most so many KiB.
  const auto limits = [&](int kibibytes) {
    return std::vector<std::tuple<std::string, std::string, std::string>>{
        {fmt::format("ulimit -f {}", kibibytes), "", "file too large"},
        {"true", fmt::format("FULL_AT={} {}", kibibytes * 1024, FaultPreload()), "no space left on device"}};
  };
  const std::pair<int, std::string> commands[] = {
      {4, "qx inject -i template -o out/injected"},
      {4, "qx document get Notes -o out/notes"},
      {4, "qx document get Notes | cat"},
      {0, "qx read -o out/read qx://Shared/Db/password"},
      {0, account + " --shorthand limited --signin"},
      {0, "qx signin --raw"},
  };
  for (const auto& [kibibytes, command] : commands) {
    for (const auto& [first, before, says] : limits(kibibytes)) {
      const std::string script = fmt::format("{}\n{} {}", first, before, command);
      SCOPED_TRACE(script);
      const Outcome outcome = Sh(script, Box().Owner.Password + "\n");
      EXPECT_EQ(outcome.Code, 1) << outcome;
      EXPECT_THAT(outcome.Err, HasSubstr(says));
      EXPECT_EQ(std::count(outcome.Err.begin(), outcome.Err.end(), '\n'), 1) << outcome.Err;
      EXPECT_THAT(MUST(os::ReadDir(Home + "/out")), IsEmpty());
      EXPECT_EQ(MUST(os::ReadDir(config)), kept);
      EXPECT_THAT(temporariesIn(Env["TMPDIR"]), IsEmpty());
    }
  }
  EXPECT_EQ(Ok({"inject", "-i", "template", "-o", "out/injected"}), Home + "/out/injected\n");
  EXPECT_EQ(MUST(os::ReadFile(Home + "/out/injected")), std::string(20000, 't') + "hunter2");
}

// The limit is ours alone: a child gets every signal's default action back.
TEST_F(FileSystemTest, ChildrenDoNotInheritTheIgnoredSizeSignal) {
  EXPECT_EQ(Ok({"run", "--", "grep", "SigIgn", "/proc/self/status"}), "SigIgn:\t0000000000000000\n");
}

// Where the file system has no unnamed files, a download killed halfway leaves a named temporary, which the next
// download into that directory removes.
TEST_F(FileSystemTest, KilledDownloadsLeaveNoNamedTemporaryBehind) {
  for (const std::string target : {"-o out/notes", "> out/printed"}) {
    HTTP().Inject({.Route = kFileRoute, .Does = sandbox::Fault::kStall});
    const std::string directory = text::Contains(target, "-o") ? "out" : "$TMPDIR";
    const Outcome killed = Sh(fmt::format(R"(NO_TMPFILE=1 {} qx document get Notes --force {} &
        for i in $(seq 600); do ls -a {} | grep -q qx-partial && break; sleep 0.05; done
        kill -KILL $!; wait $!; ls -a {} | grep -c qx-partial)",
                                          FaultPreload(), target, directory, directory));
    // A download may be killed before its stall is met, which must not fall on the next one.
    HTTP().ClearFaults();
    EXPECT_EQ(killed.Out, "1\n") << killed;
  }
  ASSERT_THAT(temporariesIn(Home + "/out"), SizeIs(1));
  ASSERT_THAT(temporariesIn(Env["TMPDIR"]), SizeIs(1));
  const Outcome again =
      Sh(fmt::format("NO_TMPFILE=1 {} qx document get Notes -o out/notes && "
                     "NO_TMPFILE=1 {} qx document get Notes --force > /dev/null",
                     FaultPreload(), FaultPreload()));
  EXPECT_EQ(again.Code, 0) << again;
  EXPECT_THAT(temporariesIn(Home + "/out"), IsEmpty());
  EXPECT_THAT(temporariesIn(Env["TMPDIR"]), IsEmpty());
  EXPECT_EQ(MUST(os::ReadFile(Home + "/out/notes")), std::string(200000, 'n'));
}

// Where the file system has neither unnamed files nor hard links, as FAT, an output file is still named only once whole
// and never replaces one that is there unasked.
TEST_F(FileSystemTest, WithoutHardLinksOutputFilesAreStillPlaced) {
  const std::string read =
      fmt::format("NO_TMPFILE=1 NO_LINK=1 {} qx read -o out/read qx://Shared/Db/password", FaultPreload());
  EXPECT_EQ(Sh(read).Out, Home + "/out/read\n");
  Root.Write("home/out/read", "kept");
  EXPECT_TRUE(
      Failed(Sh(read), "cannot prompt for confirmation. Use the '-f' or '--force' flag to skip confirmation.\n"));
  EXPECT_EQ(MUST(os::ReadFile(Home + "/out/read")), "kept");
  EXPECT_EQ(Sh(read + " --force").Out, Home + "/out/read\n");
  EXPECT_EQ(MUST(os::ReadFile(Home + "/out/read")), "hunter2");
  EXPECT_THAT(temporariesIn(Home + "/out"), IsEmpty());
}

using MissingHomeTest = QxTest;

// A home directory that is not there stays so: the configuration cannot be kept, and the error says why.
TEST_F(MissingHomeTest, IsNeverMade) {
  Env["HOME"] = Root / "missing";
  const Outcome outcome = Qx({"plugin", "list"});
  EXPECT_TRUE(Failed(outcome, fmt::format("the home directory \"{}\" does not exist", Env["HOME"])));
  EXPECT_EQ(std::count(outcome.Err.begin(), outcome.Err.end(), '\n'), 1) << outcome.Err;
  EXPECT_FALSE(os::Exists(Env["HOME"]));
}

}  // namespace
}  // namespace qx::e2e
