/*
 * Checks session files, sessionconfig entries and the plugin cache against real files in a home of
 * the test's own. The tests write through the public functions, then age, rename, damage or
 * replace the files on disk, and check both what the next read reports and which files are left.
 * The session tests share the directory that GetSessionDir() returns with the daemon's cleaner,
 * while the cache tests go through a PluginCache bound to an index and a key. Session age is set
 * through modification times, so no test waits for a session to expire.
 */
#include <fcntl.h>
#include <unistd.h>

#include "base/json/reader.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "records/model/session.h"
#include "state/daemon/cleaner.h"
#include "state/plugincache/plugin_cache.h"
#include "state/sessionconfig/sessionconfig.h"
#include "state/sessionfile/sessionfile.h"
#include "support/terminal.h"
#include "unit/state/home.h"

namespace qx::sessionfile {
namespace {

class SessionFiles : public InOwnHome {
 protected:
  // Repeats the first character of the id 32 times, so "used" gives 32 bytes of 'u'. Ids that
  // start alike get the same key bytes and differ in the id alone, which the renaming test relies
  // on. The id must not be empty, because front() of an empty view is undefined.
  static crypto::SymmetricKey Key(std::string_view id) {
    return crypto::ImportRawSymmetricKey(std::string(32, id.front()), id);
  }

  // Backdates the file after writing it, since the write itself sets a fresh modification time and
  // the age of a session is judged by that time.
  std::string Save(std::string_view id, time::Duration age) {
    EXPECT_OK(WriteSessionKeySessionToFile(Key(id), session_, id));
    const std::string path = fmt::format("{}/.{}", MUST(GetSessionDir()), id);
    EXPECT_OK(os::SetModTime(path, time::Time::Now() - age));
    return path;
  }

  model::Session session_{"https://my.torvane.example",
                          "SESSION",
                          crypto::SecretBytes::Random(32),
                          crypto::MUKFromRawBytes(std::string(32, 'm')),
                          "ACCOUNT",
                          "USER"};
};

TEST_F(SessionFiles, LastThirtyMinutesFromTheirLastUse) {
  // One minute within the limit. The read also renews the file: its modification time was 29
  // minutes back and must now be less than one.
  const std::string used = Save("used", 29min);
  EXPECT_EQ(MUST(ReadSessionKeySession(Key("used")))->RawKey, session_.RawKey);
  EXPECT_LT(time::Time::Now() - MUST(os::Stat(used)).ModTime, 1min);

  // One second past the limit is enough to be refused. The file itself stays until a cleanup, so
  // its account shorthand can still be read.
  Save("old", 30min + 1s);
  EXPECT_TRUE(FailsWith(ReadSessionKeySession(Key("old")), "session expired"));
  EXPECT_EQ(MUST(GetAccountShorthandForSessionKey(Key("old"))), "old");
  EXPECT_FALSE(HasActiveSessionFileForAccount("old"));
  EXPECT_TRUE(HasActiveSessionFileForAccount("used"));

  // This entry is kept apart from the sessions: the listing below still counts two, and the value
  // survives DeleteAllSessionFiles().
  ASSERT_OK(sessionconfig::SetLatestSigninUser("USER"));
  const std::vector<SessionFile> listed = MUST(GetSessionFilesFromDisk());
  ASSERT_THAT(listed, SizeIs(2));
  ASSERT_OK(DeleteExpiredSessionFiles());
  EXPECT_TRUE(FailsWith(ReadSessionKeySession(Key("old")), "session file not found"));
  // The list was taken before the cleanup, so this entry's file is already gone. Removing it again
  // must succeed, as another process may delete a file between listing and removal.
  EXPECT_OK(listed[0].Remove());
  EXPECT_TRUE(os::Exists(used));
  ASSERT_OK(DeleteAllSessionFiles());
  EXPECT_FALSE(os::Exists(used));
  EXPECT_EQ(MUST(sessionconfig::GetLatestSigninUser()), "USER");
}

TEST_F(SessionFiles, RefuseOtherKeysAndDamage) {
  const std::string path = Save("a", 0s);
  // Key("ab") has the same bytes as Key("a"), and the file is found under its new name. What fails
  // is the decryption, so a file is bound to the id of its key as well as to the bytes.
  ASSERT_OK(os::Rename(path, path + "b"));
  EXPECT_TRUE(FailsWith(ReadSessionKeySession(Key("ab")), "failed to DecryptV1 the encryptedSessionFile"));
  // The first text is not JSON, the second is valid JSON that lacks the fields; both must give the
  // same error.
  for (const char* damaged : {"{", "{}"}) {
    ASSERT_OK(os::WriteFile(path, damaged));
    EXPECT_TRUE(FailsWith(ReadSessionKeySession(Key("a")), "could not read session data correctly"));
  }
  // The ID becomes part of the file name, so one that leads out of the directory has to be
  // refused.
  EXPECT_TRUE(FailsWith(WriteSystemAuthSessionToFile("/../x", session_, "k"), "invalid session file ID"));

  // A session without an account can be written but not used. The wrong material fails at
  // decryption, the right one gets past it and fails on the missing field.
  session_.AccountUUID.clear();
  ASSERT_OK(WriteSystemAuthSessionToFile("USER", session_, "material"));
  EXPECT_TRUE(FailsWith(ReadSystemAuthSession("USER", "other"), "failed to DecryptV1"));
  EXPECT_TRUE(FailsWith(ReadSystemAuthSession("USER", "material"), "not present. Sign in again"));
}

TEST_F(SessionFiles, OfTheDesktopAppOpenWithAnotherImplementation) {
  ASSERT_OK(WriteSystemAuthSessionToFile("USER", session_, "material"));
  // Pins the file format independently of the C++ code: HKDF-SHA256 turns the material and the
  // stored salt into a 16-byte key, which opens the data with AES-GCM. The added "==" makes up for
  // missing base64 padding; Python ignores any surplus. Changing the info string, key length or
  // encoding breaks this test.
  const std::string opened = Shell(R"py(/usr/bin/python3 -c '
import base64, json, sys
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
file = json.load(sys.stdin)
key = HKDF(hashes.SHA256(), 16, base64.b64decode(file["kdf_salt"]), b"qx session file key v1").derive(b"material")
iv, data = (base64.urlsafe_b64decode(file["jwe"][name] + "==") for name in ("iv", "data"))
print(AESGCM(key).decrypt(iv, data, None).decode())')py",
                                   MUST(os::ReadFile(MUST(GetSessionDir()) + "/.USER.session")));
  EXPECT_EQ(MUST(json::Parse(opened))["uuid"].String(), "SESSION");
}

TEST_F(SessionFiles, DirectoryIsNarrowedButNeverALink) {
  const std::string directory = MUST(GetSessionDir());
  ASSERT_OK(os::Chmod(directory, 0755));
  EXPECT_EQ(MUST(os::Stat(MUST(GetSessionDir()))).Permissions(), 0700);
  // The link to "." resolves to the parent, a real directory, so a check that follows links would
  // accept it. rmdir works because nothing has been saved here yet.
  Shell(fmt::format("rmdir {0} && ln -s . {0}", directory));
  EXPECT_FALSE(GetSessionDir().ok());
}

TEST_F(SessionFiles, AreCleanedByTheDaemonUntilFourPassesFail) {
  std::string output;
  daemon::Cleaner cleaner([&](std::string_view message) { output += message; });
  Save("new", 0s);
  Save("old", 1h);
  EXPECT_EQ(cleaner.Run(), 10min);
  EXPECT_EQ(output, "Cleaning session files...\nRemoved 1 session files.\n");
  EXPECT_THAT(MUST(os::ReadDir(MUST(GetSessionDir()))), ElementsAre(".new"));

  // With TMPDIR naming a regular file, the session directory cannot be had and each pass fails.
  // Four failures keep the interval of ten minutes; the fifth shortens it to one and prints no
  // count of removed files.
  const ScopedEnv broken("TMPDIR", home_.Write("file", ""));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cleaner.Run(), 10min);
  output.clear();
  EXPECT_EQ(cleaner.Run(), 1min);
  EXPECT_EQ(output, "Cleaning session files...\n");
}

// The daemon's cleaner and `signout --all` look at every file of the directory, and a large one is none of theirs.
TEST_F(SessionFiles, AreListedWithoutReadingALargeFileOfTheDirectory) {
  const std::string large = MUST(GetSessionDir()) + "/.large";
  // Truncating upwards makes a sparse file, which takes hardly any disk space but would fill 2 GiB
  // of memory if read whole.
  ASSERT_OK(MUST(os::File::Open(large, O_WRONLY | O_CREAT, 0600)).Truncate(int64_t{2} << 30));
  Save("old", 1h);
  const std::string kept = Save("new", 0s);
  const int64_t before = ProcessMemory("VmRSS:");

  std::string output;
  daemon::Cleaner cleaner([&](std::string_view message) { output += message; });
  EXPECT_EQ(cleaner.Run(), 10min);
  EXPECT_EQ(output, "Cleaning session files...\nRemoved 1 session files.\n");
  EXPECT_THAT(MUST(GetSessionFilesFromDisk()), SizeIs(1));
  ASSERT_OK(DeleteAllSessionFiles());
  EXPECT_FALSE(os::Exists(kept));
  EXPECT_EQ(MUST(os::Stat(large)).Size, int64_t{2} << 30);
  // VmHWM is the peak of resident memory, so a buffer that was already freed still shows up here.
  EXPECT_LT(ProcessMemory("VmHWM:") - before, 64 << 20);

  // Under the name of a session the large file is now asked for directly, so it must be refused by
  // its size instead of being skipped.
  ASSERT_OK(os::Rename(large, kept));
  EXPECT_TRUE(FailsWith(GetAccountShorthandForSessionKey(Key("new")), "is larger than 1 MiB"));

  // So do this terminal's own files, which then fail as an unreadable one would.
  ASSERT_OK(os::Remove(kept));
  ASSERT_OK(sessionconfig::SetLatestSigninUser("USER"));
  ASSERT_OK(sessionconfig::WritePluginProfile("profile", "gh"));
  for (const std::string& name : MUST(os::ReadDir(MUST(GetSessionDir())))) {
    const std::string path = path::Join(MUST(GetSessionDir()), name);
    ASSERT_OK(MUST(os::File::Open(path, O_WRONLY)).Truncate(int64_t{2} << 30));
  }
  EXPECT_TRUE(FailsWith(sessionconfig::GetLatestSigninUser(), "is larger than 1 MiB"));
  EXPECT_TRUE(FailsWith(sessionconfig::ReadPluginProfile("gh"), "is larger than 1 MiB"));
  EXPECT_LT(ProcessMemory("VmHWM:") - before, 64 << 20);
}

TEST_F(SessionFiles, OfOneTerminalAreHiddenFromAnother) {
  ASSERT_OK(sessionconfig::WritePluginProfile("profile", "gh"));
  Terminal other([] {
    const Result<std::string> profile = sessionconfig::ReadPluginProfile("gh");
    // Becomes the exit status: 0 needs a "does not exist" error, so a read that fails for another
    // reason also fails the test.
    return !profile && os::IsNotExist(profile.error()) ? 0 : 1;
  });
  EXPECT_TRUE(other.Wait().Success());
  EXPECT_EQ(MUST(sessionconfig::ReadPluginProfile("gh")), "profile");
  ASSERT_OK(sessionconfig::ClearPluginDefaultItem("gh"));
  EXPECT_FALSE(sessionconfig::ClearPluginDefaultItem("gh").ok());
}

}  // namespace
}  // namespace qx::sessionfile

namespace qx::plugincache {
namespace {

class PluginCacheFiles : public InOwnHome {
 protected:
  // Takes the first entry of the home, so a test must not put anything else there.
  std::string Directory() const { return home_ / MUST(os::ReadDir(home_.Path())).at(0); }

  const PluginEntryIndex index_ = {std::string(26, 'A'), std::string(26, 'v'), std::string(26, '1'), "builtin:aws"};
  const std::string auk_ = std::string(32, 'k');
  // Members are initialised in the order of declaration, so index_ and auk_ must stay above this
  // line.
  const PluginCache cache_ = MUST(InitPluginCache(index_, auk_));
  const time::Time later_ = time::Time::Now() + 48h;
};

TEST_F(PluginCacheFiles, AreOfOneSizeAndExpire) {
  EXPECT_THAT(MUST(cache_.ReadAndCleanAllEncrypted()), IsEmpty());
  // 4088 bytes is the most an entry holds; one more fails when the padding is added.
  const std::string largest(4088, 'x');
  ASSERT_OK(cache_.WriteEncrypted("a", later_, largest));
  ASSERT_OK(cache_.WriteEncrypted("b", later_, ""));
  ASSERT_OK(cache_.WriteEncrypted("c", time::Time::Now() - 2s, "gone"));
  EXPECT_TRUE(FailsWith(cache_.WriteEncrypted("d", later_, largest + "x"), "addition of padding"));
  // Prints size and mode of each file and counts the distinct lines. One line means that the empty
  // entry and the full one look alike from outside.
  EXPECT_EQ(Shell(fmt::format("stat -c '%s %a' {}/* | sort -u | wc -l", Directory())), "1\n");

  const auto entries = MUST(cache_.ReadAndCleanAllEncrypted());
  ASSERT_THAT(entries, SizeIs(2));
  EXPECT_EQ(entries.at("a").Data, largest);
  EXPECT_EQ(entries.at("b").Data, "");
  // The entry was asked to last 48 hours, but its lifetime is capped at 36.
  EXPECT_EQ(entries.at("a").ExpiresAt - entries.at("a").IssuedAt, 36h);
  ASSERT_OK(cache_.Delete({"a"}));
  EXPECT_THAT(MUST(os::ReadDir(Directory())), ElementsAre(entries.at("b").FileName));
}

TEST_F(PluginCacheFiles, KeepTheNewestOfEachKeyAndOfThisFormat) {
  ASSERT_OK(cache_.WriteEncrypted("key", later_, "old"));
  // Puts copies of the old entry at both ends of the name order, so that neither the first nor the
  // last name read wins by chance. The sleep sets the issue times at least a second apart.
  Shell(fmt::format("cd {} && mv * 0000000000000000 && cp 0* zzzzzzzzzzzzzzzz && sleep 1", Directory()));
  ASSERT_OK(cache_.WriteEncrypted("key", later_, "new"));
  // The footer reads {"cacheEntryVersion":"v1"}.
  ASSERT_OK(os::WriteFile(Directory() + "/1111111111111111",
                          "v4.local." + std::string(128, 'A') + ".eyJjYWNoZUVudHJ5VmVyc2lvbiI6InYxIn0"));
  ASSERT_OK(os::WriteFile(Directory() + "/half-written.tmp-x", ""));
  EXPECT_EQ(MUST(cache_.ReadAndCleanAllEncrypted()).at("key").Data, "new");
  // Five files were put there in all: two copies of the old entry, the new one, the one with the
  // v1 footer and the half-written one.
  EXPECT_THAT(MUST(os::ReadDir(Directory())), SizeIs(2));
}

// Each of them once failed every later run of the tool.
TEST_F(PluginCacheFiles, RemoveWhatDoesNotOpenAndGoOn) {
  ASSERT_OK(cache_.WriteEncrypted("key", later_, "kept"));
  const std::string kept = MUST(os::ReadDir(Directory())).at(0);
  for (const char* damage :
       {"echo garbage >$f", "head -c 3000 $k >$f",
        "cp $k $f; printf '\\x01' | dd of=$f bs=1 "
        "seek=200 conv=notrunc status=none",
        "truncate -s 3G $f", "truncate -s 17K $f", "cp $k $f; sed -i 's/^v4.local./v4.public./' $f", ": >$f"}) {
    // The mode is set to 600 so that the damage is what gets tested; broader permissions are an
    // error of their own, as the end of this test shows.
    Shell(fmt::format("cd {}; k={}; f=aaaaaaaaaaaaaaaa; {}; chmod 600 $f", Directory(), kept, damage));
    const auto entries = cache_.ReadAndCleanAllEncrypted();
    ASSERT_TRUE(entries.ok()) << damage << ": " << ErrorText(entries);
    EXPECT_EQ(entries->at("key").Data, "kept") << damage;
    EXPECT_THAT(MUST(os::ReadDir(Directory())), ElementsAre(kept)) << damage;
  }

  // Another key's entry holds together, but is no more this cache's.
  ASSERT_OK(MUST(InitPluginCache(index_, std::string(32, 'o'))).WriteEncrypted("other", later_, "x"));
  EXPECT_THAT(MUST(cache_.ReadAndCleanAllEncrypted()), ElementsAre(::testing::Key("key")));
  EXPECT_THAT(MUST(os::ReadDir(Directory())), ElementsAre(kept));

  // What others may have read is not silently removed.
  Shell(fmt::format("cd {}; echo x >bbbbbbbbbbbbbbbb; chmod 644 bbbbbbbbbbbbbbbb", Directory()));
  EXPECT_TRUE(FailsWith(cache_.ReadAndCleanAllEncrypted(), "bbbbbbbbbbbbbbbb\" because its permissions are too broad"));
}

TEST_F(PluginCacheFiles, InPlaceOfAFileAreRefused) {
  ASSERT_OK(cache_.WriteEncrypted("k", later_, "v"));
  const std::string directory = Directory();
  // Puts a regular file at the directory's path. All three operations must name it in their error
  // and leave its content as it is.
  Shell(fmt::format("rm -r {0}; echo x >{0}", directory));
  const std::string message = "the plugin cache \"" + directory + "\" is not a directory. Move the file away";
  EXPECT_TRUE(FailsWith(cache_.ReadAndCleanAllEncrypted(), message));
  EXPECT_TRUE(FailsWith(cache_.WriteEncrypted("k", later_, "v"), message));
  EXPECT_TRUE(FailsWith(cache_.Delete({"k"}), message));
  EXPECT_EQ(MUST(os::ReadFile(directory)), "x\n");
}

TEST_F(PluginCacheFiles, BelongToOneKeyItemAndPlugin) {
  ASSERT_OK(cache_.WriteEncrypted("key", later_, "data"));
  PluginEntryIndex other = index_;
  other.PluginIdentifier = "local:aws";
  EXPECT_THAT(MUST(MUST(InitPluginCache(other, auk_)).ReadAndCleanAllEncrypted()), IsEmpty());
  EXPECT_THAT(MUST(MUST(InitPluginCache(index_, std::string(32, 'o'))).ReadAndCleanAllEncrypted()), IsEmpty());

  // The key must be exactly 32 bytes; this one has 33.
  EXPECT_TRUE(FailsWith(InitPluginCache(index_, auk_ + "k"), "initialization failed: the auk bytes are invalid"));
  // Both UUIDs are 26 characters long, so the refusal does not come from the length.
  other.UserUUID = other.VaultUUID;
  EXPECT_TRUE(FailsWith(InitPluginCache(other, auk_), "the provided index was invalid"));
}

}  // namespace
}  // namespace qx::plugincache
