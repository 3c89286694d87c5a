// Each writer of a secret or of qx's state, killed outright at each of its file-system calls in turn, as strace's fault
// injection does: the file that it writes is then its old content whole or its new content whole, and once the next
// qx has written into that directory, no temporary of it remains. The same writers, traced whole, sync each file before
// it is put in place and its directory after, as a power cut would otherwise undo what a kill cannot; and with the
// disk full from each of their writes on, they leave the old file whole, and no temporary. And their power is cut, on
// ext2 and on ext4 with and without its journal, before each of their syncs and once they end: the disk as it is then,
// and once fsck has repaired it without clearing anything, holds the old file or the new one whole.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>

#include "base/os/file.h"
#include "base/text/strings.h"
#include "e2e/file_trace.h"
#include "e2e/harness.h"
#include "e2e/plugin_fixture.h"

namespace qx::e2e {
namespace {

// The calls that name a file or change one, by any thread of qx; not those of a child once it runs its own program.
// How often a kill that landed on another thread than the writer's is tried again.
constexpr int kAttempts = 5;

constexpr char kFileCalls[] =
    "%file,write,pwrite64,writev,fsync,fdatasync,fchmod,fchown,ftruncate,fallocate,flock,close,close_range";

// The file systems that a power cut is tried on, by how each is made. Only a journal orders what reaches the disk
// without a sync, so two of them have none.
constexpr std::array<std::pair<const char*, const char*>, 3> kFileSystems = {{
    {"ext2", "mkfs.ext2"},
    {"ext4 without a journal", "mkfs.ext4 -O ^has_journal"},
    {"ext4", "mkfs.ext4"},
}};

// Run as root, with ROOT, IMAGE and CUT set, and the command in $ROOT/command. The copy of the image is mounted over
// the home and temporary directories in a mount namespace of its own, so that no other process sees it, and the command
// runs there; the moment it ends, the image is copied as the disk holds it, unmounted, which is what a power cut then
// leaves. Exits with 99 where the kernel refuses a namespace or a loop device.
constexpr char kCutThePower[] = R"(set -u
cp --sparse=always "$IMAGE" "$ROOT/running.img"
exec unshare -m --propagation private bash -c '
  mount -o loop "$ROOT/running.img" "$ROOT/disk" || exit 99
  mount --bind "$ROOT/disk/home" "$HOME" && mount --bind "$ROOT/disk/tmp" "$TMPDIR" || exit 99
  cd "$HOME" && bash "$ROOT/command" >"$ROOT/cut.out" 2>&1; echo $? >"$ROOT/cut.code"
  cp --sparse=always "$ROOT/running.img" "$CUT"
  cd / && umount "$TMPDIR" "$HOME" "$ROOT/disk"')";

// With ROOT, CUT and TARGET: replays a journal as the next mount would, and mounts the file system as the cut left it,
// to read the target and every other file; then repairs it as a boot would, and reads them again.
constexpr char kAfterTheCut[] = R"(set -u
e2fsck -y -E journal_only "$CUT" >/dev/null 2>&1
read() {
  unshare -m --propagation private bash -c '
    mount -o loop,ro "$CUT" "$ROOT/disk" || exit 99
    rm -f "$ROOT/found.$1"; target="$ROOT/disk/home/$TARGET"
    if [ -z "$TARGET" ]; then :
    elif ls -a "${target%/*}" | grep -qxF "${target##*/}"; then cat "$target" >"$ROOT/found.$1"; echo "$1 target $?"
    else echo "$1 target missing"; fi
    find "$ROOT/disk" -type f -exec cat {} + >/dev/null; echo "$1 every file $?"
    umount "$ROOT/disk"' read "$1" || exit
}
read cut
e2fsck -fy "$CUT" >"$ROOT/fsck" 2>&1; echo "repaired $?"
read repaired)";

struct Writer {
  const char* Name;
  std::string Command;                   // after "qx"
  std::string Target;                    // relative to the home directory; empty for none
  std::string NewStart;                  // how its new content starts
  std::string NewEnd;                    // and ends
  std::vector<std::string> Directories;  // where its temporaries go, relative to the root
  std::string Reset;                     // puts back what was there before, as a script
  // Whether each kill lands on the writer's own thread. Where a child and other threads make such calls too, one of
  // theirs may come first; the point is still a kill, and counted, but not the one aimed at.
  bool Exact = true;
  std::string Environment;  // assignments before qx, read when it starts
};

template <class Base>
class Crashing : public Base {
 protected:
  // Runs the writer whole, its calls traced with the descriptors' paths.
  FileTrace TraceWhole(const Writer& writer, bool unnamed, std::string_view input) {
    const std::string preload = unnamed ? "" : "NO_TMPFILE=1 " + Base::FaultPreload() + " ";
    const std::string traced = this->Root / "trace";
    const Outcome whole =
        this->Sh(fmt::format("{}strace -f -y --detach-on=execve -o {} -e trace={} qx --cache=false {}", preload, traced,
                             kFileCalls, writer.Command),
                 input);
    EXPECT_EQ(whole.Code, 0) << whole;
    return FileTrace(MUST(os::ReadFile(traced)), this->Home);
  }

  // Each file that the writer puts in place is synced before, and its directory after.
  void ExpectEachFileSyncedInPlace(const Writer& writer, bool unnamed, std::string_view input = {}) {
    const FileTrace trace = TraceWhole(writer, unnamed, input);
    EXPECT_THAT(trace.Placed(), Not(IsEmpty())) << writer.Name << " puts no file in place";
    EXPECT_THAT(trace.Unsynced(), IsEmpty());
  }

  // The disk fills during each write to a regular file in turn, which gets half of its bytes, and every later one
  // fails: the writer leaves its old file whole and no temporary, and the next run, with room again, writes the new.
  void FillTheDiskAtEachWrite(const Writer& writer, bool unnamed, std::string_view input = {}) {
    const int writes = TraceWhole(writer, unnamed, input).Writes();
    ASSERT_GT(writes, 0);
    const std::string preload = fmt::format("{}{} ", unnamed ? "" : "NO_TMPFILE=1 ", Base::FaultPreload());
    const auto reset = [&] { ASSERT_EQ(this->Sh(writer.Reset).Code, 0) << writer.Reset; };
    reset();
    const std::optional<std::string> old = target(writer);
    for (int nth = 1; nth <= writes; ++nth) {
      SCOPED_TRACE(fmt::format("{}: the disk full at write {} of {}", writer.Name, nth, writes));
      const Outcome cut =
          this->Sh(fmt::format("FULL_AT_WRITE={} {}qx --cache=false {}", nth, preload, writer.Command), input);
      if (const std::optional<std::string> now = target(writer); now != old) {
        ASSERT_TRUE(now.has_value());
        EXPECT_TRUE(now->starts_with(writer.NewStart) && now->ends_with(writer.NewEnd))
            << "a part of the new file, of " << now->size() << " bytes, where qx said " << cut;
      }
      EXPECT_THAT(temporaries(writer), IsEmpty()) << cut;
      if (cut.Code == 0 && !writer.Target.empty()) {
        EXPECT_NE(target(writer), old) << "a write that failed, reported as success";
      }
      const Outcome next = this->Sh(fmt::format("{}qx --cache=false {}", preload, writer.Command), input);
      ASSERT_EQ(next.Code, 0) << next;
      if (!writer.Target.empty()) {
        const std::optional<std::string> now = target(writer);
        ASSERT_TRUE(now.has_value());
        EXPECT_TRUE(now->starts_with(writer.NewStart) && now->ends_with(writer.NewEnd));
      }
      reset();
    }
    std::cout << writer.Name << (unnamed ? "" : " without O_TMPFILE") << ": the disk full at each of " << writes
              << " writes\n";
  }

  // Cuts the power before each sync of the writer's own thread in turn, and once it ends, on each file system: the disk
  // then holds the old target whole or the new one, and every file readable, both as it is and once fsck has repaired
  // it, which must clear nothing.
  void CutThePowerAtEachSync(const Writer& writer, bool unnamed, std::string_view input = {}) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can mount a file system; the power cut is not tried";
    if (std::system("command -v mkfs.ext2 mkfs.ext4 e2fsck unshare >/dev/null") != 0) {
      GTEST_SKIP() << "e2fsprogs or util-linux is not installed; the power cut is not tried";
    }
    const std::string preload = (unnamed ? "" : "NO_TMPFILE=1 " + Base::FaultPreload() + " ") + writer.Environment;
    const std::string qx = "qx --cache=false " + writer.Command;
    const auto reset = [&] { ASSERT_EQ(this->Sh(writer.Reset).Code, 0) << writer.Reset; };
    const std::string traced = this->Root / "trace";
    const Outcome whole = this->Sh(
        fmt::format("{}strace -f --detach-on=execve -o {} -e trace=execve,fsync,fdatasync {}", preload, traced, qx),
        input);
    ASSERT_EQ(whole.Code, 0) << whole;
    int syncs = 0;
    std::string main;
    for (const std::string& line : text::Lines(MUST(os::ReadFile(traced)))) {
      const std::string_view thread = text::Cut(line, " ").Before;
      if (main.empty()) main = thread;
      if (thread == main && text::Contains(line, "sync(")) ++syncs;
    }
    ASSERT_GT(syncs, 0) << writer.Name << " syncs nothing";
    const std::optional<std::string> changed = target(writer);
    reset();
    const std::optional<std::string> old = target(writer);

    const std::string image = this->Root / "before.img";
    const std::string cut = this->Root / "cut.img";
    const std::string disk = this->Root / "disk";
    MUST(os::Mkdir(disk));
    const auto environment =
        fmt::format("ROOT={} IMAGE={} CUT={} TARGET='{}' ", this->Root.Path(), image, cut, writer.Target);
    this->Root.Write("cut.sh", kCutThePower);
    this->Root.Write("after.sh", kAfterTheCut);
    this->Root.Write("input", std::string(input));
    int cuts = 0;
    for (const auto& [system, make] : kFileSystems) {
      // The state before, copied whole onto a file system of that kind. A few MiB hold it.
      const Outcome made = this->Sh(fmt::format(R"(set -e
          rm -f {0}; truncate -s 8M {0}; {1} -q {0} >/dev/null
          unshare -m --propagation private bash -c 'mount -o loop {0} {2} || exit 99
            cp -a "$HOME" "$TMPDIR" {2}/; umount {2}')",
                                                image, make, disk),
                                    {});
      if (made.Code == 99) GTEST_SKIP() << "the kernel refuses a loop device or a mount namespace: " << made.Err;
      ASSERT_EQ(made.Code, 0) << made;
      for (int before = 1; before <= syncs + 1; ++before) {
        const bool ends = before > syncs;
        SCOPED_TRACE(fmt::format("{} on {}{}, the power cut {}", writer.Name, system,
                                 unnamed ? "" : " without O_TMPFILE",
                                 ends ? "once it ends" : fmt::format("before sync {} of {}", before, syncs)));
        const std::string command = ends ? preload + qx
                                         : fmt::format(
                                               "{}strace -f --detach-on=execve -o /dev/null -e trace=fsync,fdatasync "
                                               "-e inject=fsync,fdatasync:signal=KILL:when={} {}",
                                               preload, before, qx);
        this->Root.Write("command", fmt::format("{} <{}\n", command, this->Root / "input"));
        const Outcome ran = this->Sh(environment + "bash " + (this->Root / "cut.sh"));
        if (ran.Code == 99) GTEST_SKIP() << "the kernel refuses a loop device or a mount namespace: " << ran.Err;
        ASSERT_EQ(ran.Code, 0) << ran;
        const std::string code = MUST(os::ReadFile(this->Root / "cut.code"));
        if (ends) {
          EXPECT_EQ(code, "0\n") << MUST(os::ReadFile(this->Root / "cut.out"));
        }

        const Outcome checked = this->Sh(environment + "bash " + (this->Root / "after.sh"));
        ASSERT_EQ(checked.Code, 0) << checked;
        const std::string fsck = MUST(os::ReadFile(this->Root / "fsck"));
        // 4 and above: errors left uncorrected.
        EXPECT_THAT(checked.Out, AnyOf(HasSubstr("repaired 0"), HasSubstr("repaired 1"))) << checked << "\n" << fsck;
        EXPECT_EQ(cleared(fsck), "") << fsck;
        for (const std::string when : {"cut", "repaired"}) {
          SCOPED_TRACE(when == "cut" ? "as the cut left it" : "once repaired");
          EXPECT_THAT(checked.Out, HasSubstr(when + " every file 0")) << checked << "\n" << fsck;
          if (writer.Target.empty()) continue;
          // An entry that cannot be read fails, where one that is not there is the old state of a new file.
          EXPECT_THAT(checked.Out,
                      AnyOf(HasSubstr(when + " target 0"), HasSubstr(when + (old ? " target 0" : " target missing"))))
              << checked << "\n"
              << fsck;
          std::optional<std::string> found;
          if (const Result<std::string> read = os::ReadFile(this->Root / ("found." + when))) found = *read;
          if (found != old) {
            ASSERT_TRUE(found.has_value());
            EXPECT_TRUE(found->starts_with(writer.NewStart) && found->ends_with(writer.NewEnd))
                << "a part of the new file, of " << found->size() << " bytes";
          }
          // Where the reset leaves what the writer writes, as an account that stays signed in, nothing tells.
          if (ends && changed != old) {
            EXPECT_NE(found, old) << "the new file did not outlast the power cut";
          }
        }
        ++cuts;
      }
    }
    std::cout << writer.Name << (unnamed ? "" : " without O_TMPFILE") << ": " << cuts << " power cuts\n";
  }

  // Kills the writer at each call of its own thread in turn, then runs it whole to sweep, and puts back the start.
  void KillAtEachCall(const Writer& writer, bool unnamed, std::string_view input = {}) {
    const std::string preload = unnamed ? "" : "NO_TMPFILE=1 " + Base::FaultPreload() + " ";
    const std::string qx = fmt::format("{}strace -f --detach-on=execve -o {{}} -e trace={{}}{{}} qx --cache=false {}",
                                       preload, writer.Command);
    const auto reset = [&] { ASSERT_EQ(this->Sh(writer.Reset).Code, 0) << writer.Reset; };
    reset();
    const std::optional<std::string> old = target(writer);

    // strace counts each kind of call apart, and in each thread apart: the Nth call of the writer's thread is the kth
    // of its kind there. The other threads only read and talk to the service.
    const std::string traced = this->Root / "trace";
    const Outcome whole = this->Sh(fmt::format(fmt::runtime(qx), traced, kFileCalls, ""), input);
    ASSERT_EQ(whole.Code, 0) << whole;
    reset();
    std::vector<std::pair<std::string, int>> calls;
    std::map<std::string, int> seen;
    std::string main;
    for (const std::string& line : text::Lines(MUST(os::ReadFile(traced)))) {
      const text::Halves halves = text::Cut(line, " ");
      const std::string_view thread = halves.Before;
      const std::string_view call = text::TrimLeft(halves.After, " ");
      const size_t open = call.find('(');
      if (thread.empty() || open == std::string_view::npos || call.starts_with('<')) continue;
      if (main.empty()) main = thread;
      if (thread == main) calls.emplace_back(call.substr(0, open), ++seen[std::string(call.substr(0, open))]);
    }
    ASSERT_GT(calls.size(), 20U);

    int points = 0;
    int missed = 0;
    for (size_t at = 0; at < calls.size(); ++at) {
      const auto& [call, nth] = calls[at];
      SCOPED_TRACE(fmt::format("{} killed at call {}, {} number {}", writer.Name, at + 1, call, nth));
      const std::string inject = fmt::format(" -e inject={}:signal=KILL:when={}", call, nth);
      // The kill lands on whichever thread makes its Nth such call first. Where that is another thread, which a busy
      // machine's timing decides, the point is tried again, and every try is held to the same.
      bool landed = false;
      bool ran = false;  // to its end, the call not reached
      for (int attempt = 0; attempt < kAttempts && !landed; ++attempt) {
        const std::string killTrace = this->Root / "killed";
        const Outcome killed = this->Sh(fmt::format(fmt::runtime(qx), killTrace, "execve," + call, inject), input);
        landed = killed.Code == 0 || killedThread(killTrace, call) == mainThread(killTrace);
        if (const std::optional<std::string> now = target(writer); now != old) {
          ASSERT_TRUE(now.has_value());
          EXPECT_TRUE(now->starts_with(writer.NewStart) && now->ends_with(writer.NewEnd))
              << "a part of the new file, of " << now->size() << " bytes";
        }
        ran = killed.Code == 0;
        if (ran) break;
        // The next writer into each directory takes what the killed one left.
        const Outcome next = this->Sh(fmt::format("{}qx {}", preload, writer.Command), input);
        ASSERT_EQ(next.Code, 0) << next;
        EXPECT_THAT(temporaries(writer), IsEmpty());
        reset();
      }
      points += landed && !ran ? 1 : 0;
      missed += landed ? 0 : 1;
      EXPECT_TRUE(landed || !writer.Exact) << "each kill landed on another thread";
    }
    EXPECT_THAT(temporaries(writer), IsEmpty());
    EXPECT_GT(points, 20);
    this->RecordProperty("kill_points", points);
    std::cout << writer.Name << (unnamed ? "" : " without O_TMPFILE") << ": " << points << " kill points";
    if (missed > 0) std::cout << ", and " << missed << " that landed on another thread";
    std::cout << "\n";
  }

 private:
  // What fsck's repair takes away: an entry or an inode that it clears, where the content that it named is lost. The
  // rest of what any cut of a file system without a journal leaves, fsck mends without loss: the counts and bitmaps
  // of free blocks and inodes, an inode freed but not yet marked so, a replaced file's inode that no entry names any
  // more, which goes to lost+found.
  static std::string cleared(const std::string& fsck) {
    std::string found;
    std::string problem;
    for (const std::string& line : text::Lines(fsck)) {
      problem += line + "\n";
      if (text::Contains(line, "? yes") || text::Contains(line, "? no")) {
        if (text::Contains(line, "Clear")) found += problem;
        problem.clear();
      } else if (line.starts_with("Pass ")) {
        problem.clear();
      }
    }
    return found;
  }

  // The thread that ran the program, as the trace's first line, its execve, shows.
  static std::string mainThread(const std::string& trace) {
    const std::vector<std::string> lines = text::Lines(MUST(os::ReadFile(trace)));
    return lines.empty() ? "" : std::string(text::Cut(lines.front(), " ").Before);
  }

  // The thread whose call was answered with the kill, shown as a result of "?".
  static std::string killedThread(const std::string& trace, const std::string& call) {
    std::string found;
    for (const std::string& line : text::Lines(MUST(os::ReadFile(trace)))) {
      const bool itsCall = text::Contains(line, " " + call + "(") || text::Contains(line, "<... " + call + " resumed>");
      if (itsCall && text::Contains(line, "= ?")) found = std::string(text::Cut(line, " ").Before);
    }
    return found;
  }

  // The target's content, or nothing when it is missing.
  std::optional<std::string> target(const Writer& writer) {
    if (writer.Target.empty()) return std::nullopt;
    const Result<std::string> content = os::ReadFile(this->Home + "/" + writer.Target);
    if (!content) return std::nullopt;
    return *content;
  }

  std::vector<std::string> temporaries(const Writer& writer) {
    std::vector<std::string> found;
    for (const std::string& directory : writer.Directories) {
      for (const std::string& name : os::ReadDir(this->Root / directory).value_or({})) {
        if (IsTemporary(name)) found.push_back(directory + "/" + name);
      }
    }
    return found;
  }
};

class CrashTest : public Crashing<QxTest>, public ::testing::WithParamInterface<std::tuple<int, bool>> {
 protected:
  void SetUp() override {
    // A kill leaves nothing for a sanitizer to report, and a checked build makes each of the hundred runs slower.
    if (kSanitized) GTEST_SKIP() << "the checked build adds nothing to a kill at each call but time";
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    SignIn();
    Box().Seed.AddLogin(Box().Shared, "Db", "admin", "hunter2");
    Box().Seed.AddDocument(Box().Shared, "Notes", "notes.txt", std::string(3000, 'n'));
    Root.Write("home/template", "user={{ qx://Shared/Db/username }} password={{ qx://Shared/Db/password }}");
    MUST(os::Mkdir(Home + "/out"));
  }

  std::vector<Writer> writers() {
    const std::string account = fmt::format("account add --address {} --email {} --secret-key {} --raw",
                                            Box().Service.URL(), Box().Owner.Email, Box().Owner.SecretKey.String());
    const std::string sessions = "tmp/com.drummalin.qx." + std::to_string(geteuid());
    const std::string restore = "printf old > out/target";
    return {
        {"document get -o",
         "document get Notes --force -o out/target",
         "out/target",
         std::string(3000, 'n'),
         "n",
         {"home/out"},
         restore},
        {"read -o",
         "read --force -o out/target qx://Shared/Db/password",
         "out/target",
         "hunter2",
         "hunter2",
         {"home/out"},
         restore},
        {"inject -o",
         "inject -i template --force -o out/target",
         "out/target",
         "user=admin password=hunter2",
         "hunter2",
         {"home/out"},
         restore},
        {"connect server create",
         "connect server create Edge --force",
         "torvane-credentials.json",
         R"({"version":"2",)",
         "}",
         {"home"},
         "printf old > torvane-credentials.json"},
        // The configuration, and a session file.
        {"account add --signin",
         account + " --shorthand other --signin",
         ".config/qx/config",
         "{",
         "}",
         {"home/.config/qx", sessions},
         "qx account forget other >/dev/null 2>&1; true"},
    };
  }
};

TEST_P(CrashTest, EachKillLeavesTheOldFileOrTheNewAndTheNextRunSweeps) {
  const auto [index, unnamed] = GetParam();
  KillAtEachCall(writers()[index], unnamed, Box().Owner.Password + "\n");
}

TEST_P(CrashTest, EachFileIsSyncedBeforeItIsPutInPlaceAndItsDirectoryAfter) {
  const auto [index, unnamed] = GetParam();
  ExpectEachFileSyncedInPlace(writers()[index], unnamed, Box().Owner.Password + "\n");
}

TEST_P(CrashTest, APowerCutAtEachSyncLeavesTheOldFileOrTheNewOnEveryFileSystem) {
  const auto [index, unnamed] = GetParam();
  CutThePowerAtEachSync(writers()[index], unnamed, Box().Owner.Password + "\n");
}

TEST_P(CrashTest, ADiskFullAtEachWriteLeavesTheOldFileAndNoTemporary) {
  const auto [index, unnamed] = GetParam();
  FillTheDiskAtEachWrite(writers()[index], unnamed, Box().Owner.Password + "\n");
}

std::string writerName(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
  constexpr std::array<const char*, 5> kNames = {"DocumentGet", "Read", "Inject", "ServerCreate", "AccountAdd"};
  return fmt::format("{}{}", kNames.at(std::get<0>(info.param)), std::get<1>(info.param) ? "" : "WithoutUnnamedFiles");
}

INSTANTIATE_TEST_SUITE_P(Writers, CrashTest, ::testing::Combine(::testing::Range(0, 5), ::testing::Bool()), writerName);

// Writers that only the power cut takes: a new output file, which gets its name by a link; the first account of a new
// home, whose directories are new; and signing out and forgetting the account, which rewrites the configuration and
// removes the session file.
class PowerCutTest : public CrashTest {
 protected:
  Writer writer(int index) {
    const std::string add =
        fmt::format("qx account add --address {} --email {} --secret-key {} --shorthand other --signin --raw <{} >{}",
                    Box().Service.URL(), Box().Owner.Email, Box().Owner.SecretKey.String(),
                    Root.Write("password", Box().Owner.Password + "\n"), Root / "token");
    if (index == 0) {
      return {"read -o a new file",
              "read -o out/new qx://Shared/Db/password",
              "out/new",
              "hunter2",
              "hunter2",
              {"home/out"},
              "rm -f out/new"};
    }
    if (index == 1) {
      const std::string fresh = "rm -rf fresh && mkdir -p fresh/tmp";
      EXPECT_EQ(Sh(fresh).Code, 0);
      return {"account add in a new home",
              fmt::format("account add --address {} --email {} --secret-key {} --shorthand new --signin --raw",
                          Box().Service.URL(), Box().Owner.Email, Box().Owner.SecretKey.String()),
              "fresh/.config/qx/config",
              "{",
              "}",
              {"home/fresh/.config/qx"},
              fresh,
              true,
              "HOME=$HOME/fresh TMPDIR=$HOME/fresh/tmp "};
    }
    EXPECT_EQ(Sh(add).Code, 0);
    return {"signout --forget",
            "signout --account other --forget",
            ".config/qx/config",
            "{",
            "}",
            {"home/.config/qx"},
            add,
            true,
            fmt::format("QX_SESSION_{}=$(cat {}) ", Box().Owner.UUID, Root / "token")};
  }
};

TEST_P(PowerCutTest, AtEachSyncLeavesTheOldFileOrTheNewOnEveryFileSystem) {
  const auto [index, unnamed] = GetParam();
  CutThePowerAtEachSync(writer(index), unnamed, Box().Owner.Password + "\n");
}

std::string powerCutName(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
  constexpr std::array<const char*, 3> kNames = {"NewFile", "AccountAddInANewHome", "SignoutForget"};
  return fmt::format("{}{}", kNames.at(std::get<0>(info.param)), std::get<1>(info.param) ? "" : "WithoutUnnamedFiles");
}

INSTANTIATE_TEST_SUITE_P(Writers, PowerCutTest, ::testing::Combine(::testing::Range(0, 3), ::testing::Bool()),
                         powerCutName);

// A wrapped tool's credentials are written into a directory of the run's own, and the session file is renewed. The tool
// lets go of its streams at once, so that a run killed before it writes does not keep it waiting.
class PluginCrashTest : public Crashing<PluginTest>, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // A kill leaves nothing for a sanitizer to report, and a checked build makes each of the hundred runs slower.
    if (kSanitized) GTEST_SKIP() << "the checked build adds nothing to a kill at each call but time";
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    UseAsDefault("mysql", AddCredential("DB", {{"password", "db-s3cret"}}));
    InstallTool("mysql", R"(exec </dev/null >/dev/null 2>&1; timeout 1 cat "${1#*=}")");
  }
};

Writer pluginRun() {
  const std::string sessions = "tmp/com.drummalin.qx." + std::to_string(geteuid());
  // The tool's process makes such calls before its exec, and so do other threads of qx: a kill aimed at the first write
  // of qx's thread, which renews the session file, lands on another's. The writers' rows kill the session file's writer
  // at every call.
  return {"plugin run",   "plugin run -- mysql orders", "", "", "", {"tmp", sessions, "home/.config/qx/plugins"},
          "true",
          /*Exact=*/false};
}

TEST_P(PluginCrashTest, EachKillLeavesNoCredentialFileOnceTheNextRunIsDone) { KillAtEachCall(pluginRun(), GetParam()); }

TEST_P(PluginCrashTest, EachFileIsSyncedBeforeItIsPutInPlaceAndItsDirectoryAfter) {
  ExpectEachFileSyncedInPlace(pluginRun(), GetParam());
}

TEST_P(PluginCrashTest, APowerCutAtEachSyncLeavesEveryFileReadableOnEveryFileSystem) {
  CutThePowerAtEachSync(pluginRun(), GetParam());
}

TEST_P(PluginCrashTest, ADiskFullAtEachWriteLeavesNoTemporary) { FillTheDiskAtEachWrite(pluginRun(), GetParam()); }

INSTANTIATE_TEST_SUITE_P(Runs, PluginCrashTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "WithoutUnnamedFiles"; });

}  // namespace
}  // namespace qx::e2e
