/*
 * Runs the update command against sandboxed release hosts and checks its output, the requests it
 * sends and the files it leaves. A test publishes a version or injects a fault first, then runs
 * the command, which asks the check host and fetches the archive from the primary host or, failing
 * that, the backup. The fixture's download directory shows whether a file was saved whole, under a
 * new name or not at all.
 */
#include "base/text/strings.h"
#include "e2e/file_trace.h"
#include "e2e/harness.h"
#include "sandbox/update/releases.h"

namespace qx::e2e {
namespace {

using sandbox::Fault;
using testing::AllOf;

constexpr std::string_view kFailed =
    "Couldn't download update automatically. Get it here: <https://torvane.example/downloads>\n";

class UpdateTest : public QxTest {
 protected:
  // The directory has to exist beforehand, since the command reports a missing one as an error.
  // The members are initialised before this body runs, so downloads_ is already set.
  UpdateTest() { MUST(os::Mkdir(downloads_)); }

  std::string download() { return Ok({"update", "--directory", downloads_}); }
  std::vector<std::string> files() const { return MUST(os::ReadDir(downloads_)); }

  const std::string downloads_ = Home + "/Downloads";
  // Eight bytes repeated 100,000 times make 800,000 bytes, well above the file size limit that
  // FallsBackAndLeavesNoHalfFile sets.
  const std::string archive_ = text::Repeat("archive\n", 100'000);
  sandbox::Releases hosts_{Box().Certificate, Proxy()};
};

TEST_F(UpdateTest, Checks) {
  EXPECT_EQ(Ok({"update"}), "Torvane command-line tool 2.45.0-beta.02.\n\nYou're using the latest beta version.\n");
  EXPECT_EQ(Ok({"update", "--channel", "stable", "--raw"}),
            "{\"available\":\"0\",\"version\":\"\",\"relnotes\":\"\",\"sources\":null}\n");
  // The last path segment follows the channel: Y for the beta default of this build, N for stable.
  EXPECT_THAT(hosts_.Check().Requests("GET /check/1/0/CLI2/en/2450002/Y"), SizeIs(1));
  EXPECT_THAT(hosts_.Check().Requests("GET /check/1/0/CLI2/en/2450002/N"), SizeIs(1));
  EXPECT_TRUE(Failed(Qx({"update", "--channel", "Beta"}), "invalid update channel: Beta"));

  hosts_.Check().Inject({.Reply = {503, "{}"}});
  EXPECT_TRUE(Failed(Qx({"update"}), "503 Service Unavailable"));
  hosts_.Check().Inject({.Reply = {200, "<html>"}});
  EXPECT_TRUE(Failed(Qx({"update"}), "invalid character"));
  // An update without sources offers nothing to fetch, so the output ends with the history page
  // instead of a prompt.
  hosts_.Check().Inject({.Reply = {200, R"({"available":"1","version":"3"})"}});
  EXPECT_THAT(Ok({"update"}), EndsWith("here:\n<https://updates.torvane.example/product_history/CLI2>\n"));
}

TEST_F(UpdateTest, AsksAndNeverOverwrites) {
  hosts_.Publish("2.46.0", archive_);
  const Outcome declined = Qx({"update"}, "n\n");
  EXPECT_EQ(declined.Err, "Download the update to " + downloads_ + "? [Y/n] ");
  EXPECT_THAT(declined.Out, HasSubstr("Version 2.46.0 is now available."));
  EXPECT_TRUE(Failed(Qx({"update", "--directory", "/dev/null"}), "Couldn't download update. /dev/null is a file."));
  EXPECT_TRUE(Failed(Qx({"update", "--directory", "missing"}), "no such file or directory"));
  EXPECT_THAT(hosts_.Primary().Requests(), IsEmpty());

  // An empty answer takes the default, yes, and saves under the plain name. The next two downloads
  // find names taken and become (1) and (2).
  Ok({"update"}, "\n");
  download();
  const std::string third = downloads_ + "/qx_linux_amd64_v2.46.0 (2).zip";
  EXPECT_THAT(download(), EndsWith("\nDownload complete: " + third + "\n"));
  EXPECT_TRUE(MUST(os::ReadFile(third)) == archive_);
  EXPECT_THAT(hosts_.Backup().Requests(), IsEmpty());
}

// Each is synced before it is linked into place, and the directory after, so that a power cut leaves none in part.
TEST_F(UpdateTest, TheArchiveIsSyncedInPlace) {
  hosts_.Publish("2.46.0", archive_);
  Ok({"update", "--directory", downloads_});
  const std::string trace = Root / "trace";
  // The earlier download holds the plain name, so the traced run has to place (1). With -f strace
  // follows child threads and processes, and with -y it prints the path behind each descriptor.
  ASSERT_EQ(
      Sh(fmt::format("strace -f -y -o {} -e trace=%file,write,fsync,fdatasync qx update --directory Downloads", trace))
          .Code,
      0);
  const FileTrace traced(MUST(os::ReadFile(trace)), Home);
  EXPECT_THAT(traced.Placed(), ElementsAre(downloads_ + "/qx_linux_amd64_v2.46.0 (1).zip"));
  EXPECT_THAT(traced.Unsynced(), IsEmpty());
}

TEST_F(UpdateTest, FallsBackAndLeavesNoHalfFile) {
  hosts_.Publish("2.46.0", archive_);
  for (const Fault& fault : {Fault{.Reply = {404}}, Fault{.Does = Fault::kHangUp}, Fault{.Does = Fault::kTruncate}}) {
    hosts_.Primary().Inject(fault);
    hosts_.Backup().Inject(fault);
    EXPECT_THAT(download(), EndsWith(kFailed));
    ASSERT_THAT(files(), IsEmpty());

    // With the fault on the primary host alone, the backup has to deliver the whole archive. The
    // saved file is removed afterwards so that the next round starts from an empty directory.
    hosts_.Primary().Inject(fault);
    download();
    const std::string saved = downloads_ + "/qx_linux_amd64_v2.46.0.zip";
    EXPECT_TRUE(MUST(os::ReadFile(saved)) == archive_);
    MUST(os::Remove(saved));
  }
  // Each of the three faults reaches the backup twice, once when both hosts fail and once when it
  // serves the archive.
  EXPECT_THAT(hosts_.Backup().Requests(), SizeIs(6));

  // As on a full disk.
  EXPECT_THAT(Sh("trap '' XFSZ; ulimit -f 100; qx update --directory Downloads").Out, EndsWith(kFailed));
  // Ignoring XFSZ turns the write past the limit into an error instead of a fatal signal. The
  // limit of 100 blocks, at most 102,400 bytes, stops the archive partway, and the partial file
  // must be gone.
  EXPECT_THAT(files(), IsEmpty());
}

TEST_F(UpdateTest, TheServerWritesNoLineOfItsOwn) {
  const std::string forged = "https://torvane.example/\n[ERROR] forged\x1b[31m" + std::string(3000, 'x');
  const json::Value reply = json::Object{
      {"available", "1"}, {"version", "3\r\nforged"}, {"sources", json::Array{json::Object{{"url", forged}}}}};
  for (const std::string_view answer : {"n\n", "y\n"}) {
    hosts_.Check().Inject({.Reply = {200, json::Encode(reply)}});
    const Outcome outcome = Qx({"update"}, answer);
    // The carriage return and the newline each become a space, hence two spaces after the 3. The
    // escape byte is dropped, leaving [31m as plain text. The size check below shows that the long
    // address is cut.
    EXPECT_THAT(outcome.Out, AllOf(HasSubstr("Version 3  forged is now available."),
                                   HasSubstr("<https://torvane.example/ [ERROR] forged[31mxxx"),
                                   Not(HasSubstr("\n[ERROR]")), Not(HasSubstr("\x1b"))));
    EXPECT_LT(outcome.Out.size(), 2500) << answer;
  }
}

TEST_F(UpdateTest, AVersionCannotSteerThePath) {
  hosts_.Publish("/../../evil", archive_);
  EXPECT_THAT(download(), EndsWith(kFailed));
  // The update check is the sole host contacted, so the version is refused before any download
  // request goes out.
  EXPECT_THAT(Proxy().Hosts(), ElementsAre("updates.torvane.example"));
}

}  // namespace
}  // namespace qx::e2e
