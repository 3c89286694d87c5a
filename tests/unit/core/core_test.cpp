/*
 * Tests the base helpers against real files, locks, environment variables and a made-up process
 * table, so the results rest on the system's own behaviour. The file tests change modes and links
 * step by step in one temporary directory, and later checks rely on what earlier ones left there.
 * The lock and process tests also depend on order: a lock stays held across several waits, and a
 * link added late changes which process is found.
 */
#include <unistd.h>

#include <thread>

#include "base/os/file.h"
#include "core/char_encoding/char_encoding.h"
#include "core/env/env.h"
#include "core/procinfo/procinfo.h"
#include "core/safety/safety.h"
#include "core/settings/settings.h"
#include "core/url/address.h"
#include "core/uuid/uuid.h"
#include "support/testing.h"

namespace qx {
namespace {

TEST(Safety, RefusesWhatOthersCouldReachAndLeavesItAlone) {
  const TempDir dir;
  const std::string path = dir.Write("file", "old");
  // 0400 grants less than 0600 and is refused all the same: the mode must match, not merely keep
  // others out.
  for (const mode_t mode : {0640, 0400, 0700}) {
    ASSERT_OK(os::Chmod(path, mode));
    const auto read = safety::ReadFile(path);
    EXPECT_EQ(ErrorText(read),
              "Can't continue. We can't safely access " + Quote(path) +
                  " because its permissions are too broad. Change its permissions to 600 and try again.");
    EXPECT_TRUE(read.error().Is(safety::ErrPermissionsTooBroad));
    EXPECT_FALSE(safety::WriteFile(path, "new"));
    EXPECT_FALSE(safety::OverwriteFile(path, "new"));
    EXPECT_FALSE(safety::DeleteFile(path));
  }
  ASSERT_OK(os::Chmod(path, 0600));
  ASSERT_EQ(symlink(path.c_str(), (dir / "link").c_str()), 0);
  EXPECT_TRUE(FailsWith(safety::WriteFile(dir / "link", "new"), "it's a symbolic link"));
  // The content is still "old" after the refused writes and deletes and the write through the
  // link.
  EXPECT_EQ(MUST(safety::ReadFile(path)), "old");

  ASSERT_OK(os::Chmod(dir.Path(), 0750));
  EXPECT_TRUE(FailsWith(safety::MkdirAll(dir.Path()), "Change its permissions to 700"));

  // Only root can give a file away; for everyone else, the root directory is somebody else's.
  const std::string foreign = chown(path.c_str(), getuid() + 1, -1) == 0 ? path : "/";
  EXPECT_TRUE(FailsWith(safety::ReadFile(foreign), "not owned by the current user"));
}

TEST(Safety, MakesAndListsOwnerOnlyFiles) {
  const TempDir dir;
  EXPECT_TRUE(os::IsNotExist(safety::ReadFile(dir / "b").error()));
  ASSERT_OK(safety::WriteFile(dir / "b", "longer"));
  // The second text is shorter than the first, so a write that did not truncate would leave
  // "twoger".
  ASSERT_OK(safety::WriteFile(dir / "b", "two"));
  EXPECT_EQ(MUST(safety::ReadFile(dir / "b")), "two");
  ASSERT_OK(safety::OverwriteFile(dir / "b", "three"));
  EXPECT_EQ(MUST(safety::ReadFile(dir / "b")), "three");
  EXPECT_TRUE(os::IsExist(safety::CreateFile(dir / "b", 0600).error()));
  // The replacement is prepared in a temporary file, so a missing directory already fails there.
  EXPECT_TRUE(FailsWith(safety::OverwriteFile(dir / "none/b", ""), "cannot create temp file: "));
  ASSERT_OK(safety::MkdirAll(dir / "a/deep"));

  const auto entries = MUST(safety::ReadDir(dir.Path()));
  // Exactly two entries also shows that the overwrite left no temporary file behind.
  ASSERT_THAT(entries, SizeIs(2));
  EXPECT_TRUE(entries[0].Name == "a" && entries[0].IsDir && entries[1].Name == "b" && !entries[1].IsDir);

  // 0664 and 0646 let others write; 0444 lets nobody else write but is refused too, as the owner
  // cannot write either.
  for (const mode_t mode : {0644, 0600, 0664, 0646, 0444}) {
    ASSERT_OK(os::Chmod(dir / "b", mode));
    EXPECT_EQ(safety::AssertOnlyCurrentUserCanWrite(dir / "b").ok(), mode == 0644 || mode == 0600) << mode;
  }
}

// A named pipe of the right owner and mode would hold the open for ever, and a lock that a stopped command holds would
// hold the wait.
TEST(Safety, OwnFilesAreRegularAndLocksWaitOnlySoLong) {
  const TempDir dir;
  ASSERT_OK(os::Mkfifo(dir / "pipe"));
  ASSERT_OK(os::Mkfifo(dir / "open pipe", 0644));  // told to make it owner-only, the user would only be refused again
  ASSERT_OK(os::Mkdir(dir / "folder"));
  // The lock for a path is a file with ".lock" added, so this pipe stands where the lock of
  // "piped" would be opened.
  ASSERT_OK(os::Mkfifo(dir / "piped.lock"));
  for (const std::string& path : {dir / "pipe", dir / "open pipe", dir / "folder"}) {
    EXPECT_TRUE(FailsWith(safety::ReadFile(path), "because it's not a regular file")) << path;
    EXPECT_TRUE(FailsWith(safety::WriteFile(path, "x"), "because it's not a regular file")) << path;
    EXPECT_TRUE(FailsWith(safety::OverwriteFile(path, "x"), "because it's not a regular file")) << path;
  }
  EXPECT_TRUE(FailsWith(safety::LockForUpdate(dir / "piped"), "it's not a regular file"));

  // Kept open through the next two attempts. They come from the same process and must still wait,
  // so the lock may not be one that a process shares with itself.
  os::File held = MUST(safety::LockForUpdate(dir / "config"));
  const time::Stopwatch waited;
  EXPECT_EQ(ErrorText(safety::LockForUpdate(dir / "config", 300ms)),
            fmt::format("cannot lock {}: another process has held it for 300ms. Try again once it has ended.",
                        Quote(dir / "config.lock")));
  EXPECT_GE(waited.Elapsed(), 300ms);
  EXPECT_LT(waited.Elapsed(), 2s);
  // The retries stay close together however long the wait: it ends when it says, and a lock freed late is taken soon.
  const time::Stopwatch longer;
  EXPECT_FALSE(safety::LockForUpdate(dir / "config", 1500ms).ok());
  EXPECT_GE(longer.Elapsed(), 1500ms);
  EXPECT_LT(longer.Elapsed(), 1800ms);
  // The thread takes over the held lock and frees it after 1100ms. With 5s allowed, getting it
  // within 1400ms means that the retries have not drifted far apart.
  std::thread release([held = std::move(held)]() mutable {
    std::this_thread::sleep_for(1100ms);
    Ignore(held.Close());
  });
  const time::Stopwatch taken;
  // This must not be an ASSERT: leaving the test before the join would destroy a running thread
  // object, which ends the process.
  EXPECT_OK(safety::LockForUpdate(dir / "config", 5s));
  EXPECT_LT(taken.Elapsed(), 1400ms);
  release.join();
}

TEST(UUID, Forms) {
  // Only the first 16 bytes count, 0x30 to 0x3F, and "ignored" is dropped. Their 128 bits make 26
  // base32 characters of 5 bits each, the last one padded with zero bits.
  const uuid::UUID id = MUST(uuid::NewFromBytes("0123456789:;<=>?ignored"));
  EXPECT_EQ(id.Short(), "gaytemzugu3doobzhi5typj6h4");
  EXPECT_EQ(id.Long(), "30313233-3435-3637-3839-3A3B3C3D3E3F");
  EXPECT_TRUE(FailsWith(uuid::NewFromBytes("short"), "not enough bytes (5)"));
  EXPECT_NE(MUST(uuid::New()).Bytes, MUST(uuid::New()).Bytes);

  // The format is judged by length and characters, not by whether the text decodes: 0, 1, 8 and 9
  // are not base32 digits, and 36 dashes pass as long. The capitals that Long writes do not.
  EXPECT_EQ(uuid::GetFormat("0189aaaaaaaaaaaaaaaaaaaaaa"), uuid::Format::kShort);
  EXPECT_EQ(uuid::GetFormat(std::string(36, '-')), uuid::Format::kLong);
  EXPECT_EQ(uuid::GetFormat(id.Long()), uuid::Format::kNone);
}

TEST(QxURL, CompletesAnAddress) {
  const std::string team = fmt::format("https://team.{}", settings::kDefaultDomain);
  // A bare name gains https and the default domain, and keeps its port. A full address keeps its
  // scheme and loses one slash at the end, not both. The colons inside the brackets are not taken
  // for a port.
  const std::pair<std::string, std::string> cases[] = {
      {"team", team},
      {"team:8443/", team + ":8443"},
      {"http://a.example//", "http://a.example/"},
      {"[::1]:8443", "https://[::1]:8443"},
  };
  for (const auto& [typed, wanted] : cases) EXPECT_EQ(MUST(url::QxURL::New(typed)).String(), wanted);
  EXPECT_EQ(MUST(url::QxURL::New("team")).Shorthand(), "team");
  EXPECT_FALSE(url::QxURL::New("a b"));
}

TEST(Settings, OnlyTheLocalAudienceHasAPort) {
  for (const settings::Domain& domain : settings::Domains()) {
    // The pointer must be the table's own entry, not a copy. Lookup is by exact name, so a
    // subdomain finds nothing.
    EXPECT_EQ(settings::FindDomain(domain.Name), &domain);
    EXPECT_EQ(domain.EventsAudience().ends_with(":8443"), domain.Kind == settings::Environment::kLocal);
  }
  EXPECT_EQ(settings::FindDomain(fmt::format("my.{}", settings::kDefaultDomain)), nullptr);
}

TEST(Env, OptionalBool) {
  const std::pair<const char*, std::optional<bool>> cases[] = {{"TRUE", true}, {"Yes", true}, {"1", true}, {"0", false},
                                                               {"OFF", false}, {"y", {}},     {"01", {}},  {"", {}}};
  for (const auto& [value, wanted] : cases) {
    const ScopedEnv variable("QX_SWITCH", value);
    EXPECT_EQ(env::OptionalBool("QX_SWITCH"), wanted) << value;
  }
}

TEST(CharEncoding, ConvertsBothWays) {
  using namespace char_encoding;
  EXPECT_EQ(MUST(ConvertToUTF8Encoding("GBK", "\xC3\xDC\xC2\xEB")), "密码");
  // The backslash and tilde must stay single ASCII bytes, though strict Shift_JIS tables give
  // those two codes to the yen sign and the overline.
  EXPECT_EQ(MUST(ConvertFromUTF8Encoding("Shift_JIS", "日本\\~")), "\x93\xFA\x96\x7B\\~");
  // The two-byte characters come after 40001 single bytes, so a conversion that lost or split text
  // in a long input would not return the same string.
  const std::string large = std::string(40001, 'a') + "日本\\";
  EXPECT_EQ(MUST(ConvertToUTF8Encoding("sjis", MUST(ConvertFromUTF8Encoding("sjis", large)))), large);
  EXPECT_EQ(MUST(ConvertToUTF8Encoding("", "\xFF")), "\xFF");

  EXPECT_EQ(ErrorText(ConvertToUTF8Encoding("UTF-8", "")), "UTF-8 is not a supported character-encoding");
  EXPECT_TRUE(FailsWith(ConvertFromUTF8Encoding("gbk", "🔑"), "Server: (failed to convert UTF-8 to gbk)"));
  // C3 opens a two-byte character in GBK and is incomplete alone.
  EXPECT_FALSE(IsValidUnderEncoding("\xC3", "gbk"));
  EXPECT_FALSE(IsValidUnderEncoding("\xC3\xDC", ""));
  EXPECT_EQ(DecodeValidText("\xC3\xDC\xC2\xEB", "gbk"), "密码");
  EXPECT_EQ(DecodeValidText("\xC3\xDC", ""), std::nullopt);
}

TEST(ProcInfo, WalksUpToTheSessionLeader) {
  const TempDir table;
  table.Write("stat", "cpu 1\nbtime 1000\n");
  for (const int id : {10, 20, 30, 40}) {
    // The name "a) b" holds a bracket and a space, so the fields can only be counted from the last
    // closing bracket. Each process has the one 10 below as parent, and starts as many seconds
    // after boot as its number.
    table.Write(fmt::format("{}/stat", id), fmt::format("{} (a) b) S {} 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 {} 0\n", id,
                                                        id - 10, id * sysconf(_SC_CLK_TCK)));
  }
  const auto anchor = [&](pid_t session) { return MUST(procinfo::SessionInfo(table.Path(), 40, session)); };
  EXPECT_EQ(anchor(40).PID, 40);
  EXPECT_EQ(anchor(20).PID, 20);
  // Boot at 1000 plus 20 seconds' worth of clock ticks gives 1020.
  EXPECT_EQ(anchor(20).StartTime.Unix(), 1020);
  // No ancestor is 99, so the walk ends at the topmost process, 10, whose parent is 0.
  EXPECT_EQ(anchor(99).PID, 10);

  ASSERT_EQ(symlink("/usr/bin/login", (table / "20/exe").c_str()), 0);
  // A session leader that runs login is passed over for its child on the path, here 30. Starting
  // at 20 itself leaves no such child, hence the failure below.
  EXPECT_EQ(anchor(20).PID, 30);
  EXPECT_TRUE(FailsWith(procinfo::SessionInfo(table.Path(), 20, 20), "could not access info of any process"));
  EXPECT_TRUE(FailsWith(procinfo::SessionInfo(table.Path(), 50, 20), "getting self: "));
  EXPECT_LE(MUST(procinfo::CurrentSessionInfo()).StartTime, time::Time::Now());
}

}  // namespace
}  // namespace qx
