/*
 * Runs text that holds concealed values through the matcher and stream, then through a masker's
 * pipes, then through whole child processes on a terminal, and checks what comes out. The
 * randomised tests take maskNaively, a plain search over the finished text, as their reference.
 * The process tests describe a command with shell, turn it into a function with running and hand
 * that to a Terminal, whose transcript and exit code they check.
 */
#include "secrets/subprocess/subprocess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <thread>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "secrets/subprocess/masking/masker.h"
#include "support/terminal.h"
#include "support/testing.h"

namespace qx::subprocess {
namespace {

std::string withStars(std::string_view text) { return text::ReplaceAll(text, masking::kMarker, "*"); }

// Marks each byte that lies in an occurrence, then writes one marker for each unbroken run of
// marked bytes, so values that overlap or touch share a marker. With the values abc and cab,
// xabcab hides bytes 1 to 5 and gives x and one marker.
std::string maskNaively(const std::string& text, const std::vector<std::string>& values) {
  std::vector<bool> hidden(text.size());
  for (const std::string& value : values) {
    // Going on from at + 1 finds occurrences that overlap: aa in aaa hides all three bytes. An
    // empty value matches everywhere but fills no byte.
    for (size_t at = text.find(value); at != text.npos; at = text.find(value, at + 1)) {
      std::fill_n(hidden.begin() + at, value.size(), true);
    }
  }
  std::string masked;
  for (size_t at = 0; at < text.size(); ++at) {
    if (!hidden[at]) masked += text[at];
    if (hidden[at] && (at == 0 || !hidden[at - 1])) masked += masking::kMarker;
  }
  return masked;
}

TEST(Masking, AgreesWithANaiveSearch) {
  std::mt19937 random(1);
  for (int round = 0; round < 4000; ++round) {
    // Small alphabets make values overlap and repeat; large ones let the sieves skip.
    const unsigned letters = std::array{2, 3, 26, 256}[round % 4];
    const auto noise = [&](size_t size) {
      std::string bytes;
      while (bytes.size() < size) bytes += static_cast<char>('a' + random() % letters);
      return bytes;
    };
    std::vector<std::string> values(1 + random() % 6);
    const size_t shortest = random() % 28;
    for (std::string& value : values) value = noise(shortest + random() % 14);
    // Every third round adds a value that begins with the second half of the first: abcdef gives
    // def and up to three more letters, so one occurrence can run into the next.
    if (round % 3 == 0) values.push_back(values[0].substr(values[0].size() / 2) + noise(random() % 4));

    std::string text;
    while (text.size() < 600) {
      const std::string& value = values[random() % values.size()];
      text += noise(random() % 3 ? random() % 60 : 0) + value.substr(0, random() % 2 ? value.size() : random() % 40);
    }
    const masking::Matcher matcher(values);
    io::StringWriter out;
    masking::Stream stream(matcher, out);
    const size_t longestWrite = std::array{1, 20, 200, 2000}[random() % 4];
    while (stream.Size() < text.size()) {
      stream.Append(std::string_view(text).substr(stream.Size(), 1 + random() % longestWrite));
      // One append in four is left unreleased, so that held bytes pile up across writes. What
      // Settled still holds back at the end is let go after the loop, since nothing follows it.
      if (random() % 4) MUST(stream.Release(stream.Settled()));
    }
    ASSERT_OK(stream.Release(stream.Size()));
    ASSERT_EQ(out.Text(), maskNaively(text, values)) << "round " << round;
  }
}

// The same through the pipes of a masker, with the pauses of a slow child between any two bytes. Values share
// prefixes and are made of characters of several bytes, which a write may split. Rounds run side by side, so that
// their pauses overlap.
TEST(Masking, AgreesWithANaiveSearchWhateverThePauses) {
  constexpr int kRounds = 160;
  constexpr int kSideBySide = 32;
  const auto round = [](unsigned seed) -> std::string {
    std::mt19937 random(seed);
    const std::array<std::string_view, 5> letters = {"a", "b", "\xc3\xa9", "\xe6\x97\xa5", "\xf0\x9f\x94\x91"};
    const auto noise = [&](size_t count) {
      std::string text;
      for (size_t index = 0; index < count; ++index) text += letters[random() % letters.size()];
      return text;
    };
    std::vector<std::string> values = {noise(1 + random() % 4)};
    while (values.size() < 1 + random() % 4) {
      const std::string& other = values[random() % values.size()];
      // The three kinds are copies, which matters because push_back may move the strings that
      // other refers to. The shortened copy is empty when other is a single byte, hence the check.
      const std::array<std::string, 3> kinds = {noise(1 + random() % 5), other + noise(1 + random() % 3),
                                                std::string(text::TruncateBytes(other, other.size() - 1))};
      if (const std::string& value = kinds[random() % 3]; !value.empty()) values.push_back(value);
    }

    masking::Masker masker(values);
    std::array<io::StringWriter, 2> outputs;
    std::array<os::File, 2> pipes = {MUST(masker.AddStream(outputs[0])), MUST(masker.AddStream(outputs[1]))};
    std::array<std::string, 2> texts;
    std::vector<std::pair<size_t, std::string>> writes;
    for (int piece = 0; piece < 8; ++piece) {
      const size_t stream = random() % 2;
      const std::string& value = values[random() % values.size()];
      std::string bytes = noise(random() % 3) + value.substr(0, random() % 3 ? value.size() : random() % value.size());
      texts[stream] += bytes;
      for (size_t cut = 0, size = 0; cut < bytes.size(); cut += size) {
        size = 1 + random() % 6;
        writes.emplace_back(stream, bytes.substr(cut, size));
      }
    }
    // From here to the join only this thread draws from random, so the generator needs no lock.
    std::thread child([&] {
      const std::array<int, 8> pausesInMs = {0, 0, 0, 0, 1, 20, 60, 300};
      for (const auto& [stream, bytes] : writes) {
        MUST(pipes[stream].Write(bytes));
        // Only a few long pauses, to keep the time of the test modest.
        const int pause = pausesInMs[random() % (random() % 4 ? 7 : 8)];
        if (pause > 0 && random() % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
      }
      // Closing the write ends tells the masker that its input is over. The array itself outlives
      // Run, so nothing else would close them in time.
      pipes = {};
    });
    const Status ran = masker.Run({});
    child.join();
    std::string failure = ran.ok() ? "" : ran.error().Message();
    for (size_t stream = 0; stream < 2; ++stream) {
      const std::string shown = withStars(outputs[stream].Text());
      const std::string expected = withStars(maskNaively(texts[stream], values));
      if (shown != expected)
        failure += fmt::format("seed {} stream {}: {} against {}\n", seed, stream, shown, expected);
      for (const std::string& value : values) {
        if (text::Contains(shown, value)) failure += fmt::format("seed {}: {} shown\n", seed, value);
      }
    }
    return failure;
  };
  for (int first = 0; first < kRounds; first += kSideBySide) {
    std::vector<std::string> failures(kSideBySide);
    std::vector<std::thread> rounds;
    for (int index = 0; index < kSideBySide; ++index) {
      rounds.emplace_back([&, index] { failures[index] = round(first + index); });
    }
    for (std::thread& running : rounds) running.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  }
}

// Releasing up to Size lets abc out although it begins a value. That value can then no longer be
// hidden, but de in the next piece still is, which leaves f; the last piece is hidden whole.
TEST(Masking, AValueThatGotAwayHidesNoOther) {
  const std::vector<std::string> values = {"abcdef", "de"};
  const masking::Matcher matcher(values);
  io::StringWriter out;
  masking::Stream stream(matcher, out);
  for (const char* bytes : {"abc", "def", "abcdef"}) {
    stream.Append(bytes);
    ASSERT_OK(stream.Release(stream.Size()));
  }
  EXPECT_EQ(withStars(out.Text()), "abc*f*");
}

TEST(Masking, ASlowReaderLetsNothingThrough) {
  struct SlowWriter final : io::Writer {
    Status Write(std::string_view bytes) override {
      // The rest of the value arrives while the writer is still busy with the first bytes.
      // Dropping the write end right after lets Run finish.
      if (Text.empty()) Ignore(Child.Write("ret!"));
      Child = {};
      std::this_thread::sleep_for(100ms);
      Text += bytes;
      return {};
    }
    os::File Child;
    std::string Text;
  } out;
  masking::Masker masker(std::vector<std::string>{"secret"});
  out.Child = MUST(masker.AddStream(out));
  ASSERT_OK(out.Child.Write("a sec"));
  ASSERT_OK(masker.Run({}));
  EXPECT_EQ(withStars(out.Text), "a *!");
}

Child shell(std::string script) {
  return {.Args = {"sh", "-c", std::move(script)},
          .Env = {"PATH=/usr/bin:/bin", "S=old", "S=hunter2"},
          .ValuesToConceal = {"hunter2"}};
}

std::function<int()> running(const Child& child) {
  return [child] {
    SetExitHook([] { Ignore(os::Stdout().Write("hook\n")); });
    // The function itself gives only 0 or 1. Other codes, such as 3, come from Run, which ends the
    // process with the child's code after calling the hook; that is why failing children show hook
    // in the transcript.
    const Status status = Run({}, child);
    if (!status.ok()) MUST(os::Stderr().Print("failed: {}\n", status.error()));
    return status.ok() ? 0 : 1;
  };
}

TEST(Subprocess, PassesOnOutputAndStatus) {
  // A start of the value that nothing follows, hunt, is shown at the end; late output of an orphan
  // is awaited; death by a signal gives 255; HOME is empty, since the child gets only the
  // environment it is given; no signal is left blocked or ignored.
  const struct {
    Child Command;
    int Code;
    std::string_view Output;
  } cases[] = {
      {shell("echo a $S; echo $S b >&2; printf hunt >&2"), 0, "a *\n* b\nhunt"},
      {shell("(sleep 0.1; echo late $S) & exit 3"), 3, "late *\nhook\n"},
      {shell("kill -KILL $$"), 255, "hook\n"},
      {{.Args = {"sh", "-c", "test -t 1 && echo terminal $HOME"}}, 0, "terminal\n"},
      {{.Args = {"grep", "-E", "Sig(Blk|Ign)", "/proc/self/status"}},
       0,
       "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"},
  };
  for (const auto& [child, code, output] : cases) {
    Terminal terminal(running(child));
    EXPECT_EQ(terminal.Wait().Code, code) << child.Args.back();
    EXPECT_EQ(withStars(terminal.Transcript()), output);
  }
}

// What may begin a value waits for what follows, however long that takes; the rest is shown at once.
TEST(Subprocess, HoldsBackOnlyTheStartOfAValue) {
  Terminal terminal(running(shell("printf 'say hun'; read answer; echo \"$answer\"; printf hun; read answer; echo x")));
  terminal.Expect("say ");
  std::this_thread::sleep_for(200ms);  // a person takes their time
  terminal.SendLine("ter2");
  // The first ter2 is the terminal's echo of what was typed. The marker stands for the held hun
  // joined with the ter2 that the child prints. The second hun is let go when x shows that it
  // begins no value.
  terminal.Expect("ter2\n" + std::string(masking::kMarker) + "\n");
  terminal.SendLine("");
  terminal.Expect("hunx\n");
  EXPECT_TRUE(terminal.Wait().Success());
}

TEST(Subprocess, InjectFilesArePipesThatGoAndNoDescriptorLeaks) {
  const TempDir directory;
  const std::string path = directory / "key";
  Child child = shell("test -p " + path + " && cat " + path + " && ls /proc/self/fd | xargs");
  child.InjectFiles = {{.Path = path, .Contents = "key "}};
  Terminal terminal([&] {
    closefrom(3);
    return running(child)();
  });
  EXPECT_TRUE(terminal.Wait().Success());
  EXPECT_EQ(terminal.Transcript(), "key 0 1 2 3\n");  // the last is the directory that ls reads
  EXPECT_FALSE(os::Exists(path));

  // The length of 11 keeps the NUL inside the string, which no environment entry can hold, so the
  // start fails. The message must not quote the entry, as that would show the value.
  child.Env.push_back(std::string("T=hunter2\0x", 11));
  const auto refused = Supervise({}, child);
  EXPECT_TRUE(FailsWith(refused, "error while starting process: "));
  EXPECT_THAT(ErrorText(refused), Not(HasSubstr("hunter2")));
  EXPECT_FALSE(os::Exists(path));
}

// An interrupt that another process sends to us alone is passed on; the terminal's reaches the child by itself, once.
TEST(Subprocess, RelaysSignalsAndOutlastsThem) {
  const TempDir directory;
  Child child = shell(
      "trap 'echo usr1' USR1; trap 'echo term' TERM; trap 'echo int; n=$((n+1)); [ $n = 2 ] && exit 7' INT; "
      "echo ready; while :; do sleep 0.01; done");
  child.InjectFiles = {{.Path = directory / "key"}};
  Terminal terminal(running(child));
  terminal.Expect("ready");
  kill(terminal.ID(), SIGUSR1);
  terminal.Expect("usr1");
  EXPECT_TRUE(os::Exists(directory / "key"));
  // SIGTERM removes the injected file even though the child catches it and lives on; SIGUSR1 left
  // it alone.
  kill(terminal.ID(), SIGTERM);
  terminal.Expect("term");
  EXPECT_FALSE(os::Exists(directory / "key"));
  kill(terminal.ID(), SIGINT);
  terminal.Expect("int\n");
  terminal.Send(keys::kCtrlC);
  EXPECT_EQ(terminal.Wait().Code, 7);
  EXPECT_EQ(text::Count(terminal.Transcript(), "int\n"), 2);
}

// The terminal's keys reach only its foreground group, which a child may have left.
TEST(Subprocess, RelaysTheTerminalsInterruptToAChildOfAnotherGroup) {
  Terminal terminal(
      running(shell("exec setsid sh -c 'trap \"echo int; exit 6\" INT; echo ready; "
                    "while :; do sleep 0.01; done'")));
  terminal.Expect("ready");
  terminal.Send(keys::kCtrlC);
  terminal.Expect("int");
  EXPECT_EQ(terminal.Wait().Code, 6);
}

TEST(Subprocess, StopsAndContinuesWithTheChild) {
  // The session leader plays the shell.
  Terminal terminal([] {
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      // A process in a background group that calls tcsetpgrp is stopped by SIGTTOU unless it
      // ignores or blocks that signal.
      std::signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(0, getpid());
      _exit(running(shell("echo ready; read code; exit $code"))());
    }
    int status = 0;
    waitpid(job, &status, WUNTRACED);
    if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP) MUST(os::Stdout().Write("stopped\n"));
    // The signal goes to this one process, not to its group, so the job has to wake its own child.
    kill(job, SIGCONT);
    waitpid(job, &status, 0);
    return WEXITSTATUS(status);
  });
  terminal.Expect("ready");
  terminal.Send(keys::kCtrlZ);
  terminal.Expect("stopped");
  terminal.SendLine("5");
  EXPECT_EQ(terminal.Wait().Code, 5);
}

TEST(Subprocess, EndsWhenItsReaderHasGone) {
  os::Pipe pipe = MUST(os::MakePipe());
  pipe.ReadEnd = {};
  EXPECT_TRUE(FailsWith(Supervise({os::Stdin(), pipe.WriteEnd, os::Stderr()}, shell("yes")), "broken pipe"));
}

TEST(Subprocess, AnInterruptEndsTheWaitForAnOrphan) {
  // The shell exits with 4 at once, but its orphan keeps the output open. Seeing alone proves that
  // the wait goes on after the shell; the interrupt ends it, and the code stays 4.
  Terminal terminal(running(shell("(sleep 0.3; echo alone; exec sleep 100) & exit 4")));
  terminal.Expect("alone");
  terminal.Send(keys::kCtrlC);
  EXPECT_EQ(terminal.Wait().Code, 4);
}

}  // namespace
}  // namespace qx::subprocess
