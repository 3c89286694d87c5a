/*
 * Checks terminal input and output from both ends. Printing tests render a value into a string,
 * one format at a time, and compare it with the expected text. Prompt tests run their body under a
 * Terminal, which waits for text on the screen, sends keys and reads the body's exit code, so a
 * body turns what it saw into 0 or another number. The file tests work in a temporary directory
 * and look at modes, contents and leftovers with direct system calls, not through the code under
 * test.
 */
#include <unistd.h>

#include "base/text/strings.h"
#include "records/model/vault.h"
#include "support/terminal.h"
#include "support/testing.h"
#include "terminal/credential_file/credential_file.h"
#include "terminal/output/environment.h"
#include "terminal/output/user.h"
#include "terminal/qxio/create_file.h"
#include "terminal/qxio/printer.h"
#include "terminal/qxio/prompts.h"
#include "terminal/qxio/table_writer.h"
#include "terminal/qxio/vault_dependencies.h"

namespace qx::qxio {
namespace {

using output::EnvironmentSecret;
using output::Human;

// Replaces the printer's Writer with one over a local string, so whatever Writer the caller set is
// ignored. A value with front() goes to PrintList, and that includes std::string. An error is
// appended after the text already written, so a test sees partial output and message together.
template <class T>
std::string printed(const T& value, Printer printer, Columns columns = Columns::kAll) {
  io::StringWriter out;
  printer.Writer = SafeWriter(out);
  Status status;
  if constexpr (requires { value.front(); }) {
    status = printer.PrintList(value, columns);
  } else {
    status = printer.Print(value);
  }
  return out.Text() + (status.ok() ? "" : "error: " + status.error().Message());
}

// Discard fills the Writer until printed() swaps in its own; a test that calls Print directly
// loses the output and checks the status alone.
Printer as(std::string format) { return {.Writer = SafeWriter::Discard(), .Format = std::move(format)}; }

// Any human form.
struct Shown {
  Human Form;

  // Returns the stored form whatever time formatter is passed, so a test dictates the exact layout
  // to render.
  Human HumanReadable(output::TimeFormatter) const { return Form; }
  static void Describe(auto&, auto&) {}
};

TEST(Printer, LaysOutJSON) {
  // An array of scalars, nested ones included, stays on one line, while objects and arrays holding
  // objects are broken up. Empty arrays and objects stay closed, and angle brackets are escaped.
  EXPECT_EQ(printed(json::Raw{R"({"id":"<a>","tags":["a",[1,null]],"none":[],"vault":{"o":{}},"l":[{"b":true}]})"},
                    as("json")),
            R"({
  "id": "\u003ca\u003e",
  "tags": ["a", [1, null]],
  "none": [],
  "vault": {
    "o": {}
  },
  "l": [
    {
      "b": true
    }
  ]
}
)");
  // Counts the line ends for an array whose first string is size times é. The indent, key and
  // opening take 9 columns and the rest 7, so 64 gives 9 + 64 + 7 = 80 and the array still fits.
  // Since é is two bytes, this also shows that columns are counted and not bytes.
  const auto lines = [](size_t size) {
    return text::Count(printed(json::Raw{fmt::format(R"({{"k":["{}","b"]}})", text::Repeat("é", size))}, as("json")),
                       "\n");
  };
  EXPECT_EQ(lines(64), 3u);  // exactly 80 columns
  // At 81 columns the array is opened up: two braces, two bracket lines and two elements make six
  // lines.
  EXPECT_EQ(lines(65), 6u);
  // An empty list is still valid JSON, unlike the human format, which prints nothing for it.
  EXPECT_EQ(printed(std::vector<Shown>(), as("json")), "[]\n");
}

TEST(Printer, ColorsJSON) {
  Printer printer = as("json");
  printer.NoColor = false;
  // The escape byte is shown as ^ to keep the expectation readable. Inside a string the \n escape
  // has a colour of its own, so "a\nb" comes out as three coloured runs.
  EXPECT_EQ(text::ReplaceAll(printed(json::Raw{R"({"k":["a\nb",1,true,null]})"}, printer), "\x1b", "^"),
            "^[1m{^[0m\n  ^[1m^[94m\"k\"^[0m^[1m:^[0m ^[1m[^[0m^[32m\"a^[0m^[35m\\n^[0m^[32mb\"^[0m, ^[33m1^[0m, "
            "^[36mtrue^[0m, ^[2mnull^[0m^[1m]^[0m\n^[1m}^[0m\n");
}

TEST(Printer, JSONLosesNoCharacterAndSteersNoTerminal) {
  // Holds a quote, a backslash, control characters, invisible and direction-changing characters,
  // private-use ones and plain Japanese text.
  const std::string value = "\"\\ \x1b[31m \x7f \u0085 \u009b \u200d \u202e \ue000 \U000f0000 日本";
  const std::string text = printed(EnvironmentSecret{"A", value}, as("json"));
  // The filter finds nothing to change, so the JSON encoder has already escaped whatever the
  // terminal must not receive. jq then decodes the same text back to the original, which proves
  // that nothing was dropped on the way.
  EXPECT_EQ(SafeWriter(os::Stdout()).Filter(text), text);
  EXPECT_EQ(Shell("jq -j .value", text), value);
}

TEST(Printer, PrintsKeysAndValues) {
  const Human nested = Human::Labelled({{"A", 1}, {"B", "x"}});
  const Human form = Human::Labelled({{"ID", "a\x1b[1m"},
                                      {"Empty", ""},
                                      {"Favorite", false},
                                      {"Tags", std::vector<std::string>{"x", "", "y"}},
                                      {"Dash", "-1"},
                                      {"List", std::vector<Human>{nested, "z"}}});
  // Empty fields and empty tags vanish, but false is kept. A value that begins with a dash moves
  // to a line below its label, where list items also go. The nested form is aligned by itself, and
  // the escape byte is removed from the ID.
  EXPECT_EQ(printed(Shown{form}, as("")),
            "ID:          a[1m\nFavorite:    false\nTags:        x,y\nDash:\n-1\nList:\n- A:    1\n  B:    x\n- z\n");
  // A Row given to Print instead of PrintList yields nothing but the line end.
  EXPECT_EQ(printed(Shown{Human::Row({{"ID", "a"}})}, as("")), "\n");
}

TEST(Printer, AlignsTablesByDisplayWidth) {
  std::vector<Shown> rows;
  for (const char* name : {"日本語", "e\u0301\u202e", "👍🏽", "🇸🇪", "❤️"}) {
    // Hidden lacks kShort and so drops out when the short columns are asked for.
    rows.push_back({Human::Row({{"Name", name, output::kShort}, {"Hidden", 1}, {"User ID", "x", output::kShort}})});
  }
  // The second cell starts after 14 columns on each line: 日本語 takes six and gets eight spaces, the
  // e with its combining accent takes one and gets thirteen, an emoji takes two and gets twelve.
  // The direction override is removed.
  EXPECT_EQ(printed(rows, as(""), Columns::kShort),
            "NAME          USER ID\n"
            "日本語        x\n"
            "e\u0301             x\n"
            "👍🏽            x\n"
            "🇸🇪            x\n"
            "❤️            x\n");
  EXPECT_EQ(printed(std::vector<Shown>(), as("")), "");

  // Ω has an ambiguous width in Unicode. Under this locale it counts as two columns, so Ωa is as
  // wide as abc and both get four spaces.
  const ScopedEnv locale("LC_ALL", "ja_JP.UTF-8");
  EXPECT_EQ(AlignColumns("Ωa\t1\nabc\t2"), "Ωa    1\nabc    2");
}

TEST(Printer, WrapsPermissionsInTheirColumn) {
  const std::vector<std::string> many = {"view_items", "create_items", "view_and_copy_passwords", "edit_items"};
  const std::vector<output::PermissionsUser> users = {{{.Name = "A", .Email = "a@x"}, many},
                                                      {{.Name = "B", .Email = "b@x"}, {"print_items"}}};
  // A list too long for its line goes on below, indented by the 17 columns of name and email, and
  // a line of spaces parts that user from the next.
  EXPECT_EQ(printed(users, as("")),
            "NAME    EMAIL    PERMISSIONS\n"
            "A       a@x      view_items, create_items, view_and_copy_passwords, \n"
            "                 edit_items\n"
            "                     \n"
            "B       b@x      print_items\n");
}

TEST(TableWriter, AlignsEachRunOfLinesByItself) {
  // A line without a tab ends a run, so "longer" widens the column above "plain" but not the one
  // below. A form feed ends a run as well and is printed as a line end, which is why x and wide
  // are not aligned. The last cell of a line gets no padding.
  EXPECT_EQ(AlignColumns("a\tb\tc\nlonger\tb\nplain\nx\ty\fwide\tz\n"),
            "a         b    c\nlonger    b\nplain\nx    y\nwide    z\n");
  // The invalid byte counts as one column and passes through unchanged: b and the byte make two,
  // and three dots fill up to MinWidth. The literal is split after \xff because the letter a would
  // otherwise be read as another hex digit.
  EXPECT_EQ(AlignColumns("\xff"
                         "a\nb\xff\tc",
                         {.MinWidth = 5, .Padding = 1, .Pad = '.'}),
            "\xff"
            "a\nb\xff...c");
}

TEST(Printer, PrintsCSVAndDotenv) {
  // The CSV writer quotes a value for its quotes and comma, for a leading space, and when it is
  // just \. while dotenv writes all three as they are.
  const std::vector<EnvironmentSecret> secrets = {{"A", "say \"hi\", 日", true}, {"B", " x"}, {"C", "\\."}};
  EXPECT_EQ(printed(secrets, as("csv")),
            "NAME,VALUE,CONCEALED\nA,\"say \"\"hi\"\", 日\",true\nB,\" x\",false\nC,\"\\.\",false\n");
  EXPECT_EQ(printed(secrets, as("dotenv")), "A=say \"hi\", 日\nB= x\nC=\\.\n");
  // The error comes first in the text although A is a valid key, so the keys are checked before
  // anything is written.
  EXPECT_THAT(printed(std::vector<EnvironmentSecret>{{"A"}, {"1B"}}, as("dotenv")),
              StartsWith("error: \"1B\" is not a valid dotenv key"));
  EXPECT_THAT(printed(Shown{}, as("dotenv")), HasSubstr("only available for Developer Environment secrets"));
  // Print is called directly, because printed() would send a string to PrintList.
  EXPECT_TRUE(FailsWith(as("csv").Print(std::string("x")), "string cannot be printed as csv"));
}

TEST(Printer, ReportsAFailedWriteInEveryFormat) {
  // On Linux each write to this device fails with "no space left on device", so a status lost
  // between writer and caller would show up here.
  os::File full = MUST(os::File::Open("/dev/full", O_WRONLY));
  for (const char* format : {"", "json", "csv", "dotenv"}) {
    const Printer printer{.Writer = SafeWriter(full), .Format = format};
    EXPECT_TRUE(FailsWith(printer.PrintList(std::vector<EnvironmentSecret>{{"A"}}), "no space")) << format;
  }
}

TEST(IO, TellsPipesFromFilesAndFiltersOutput) {
  const TempDir directory;
  os::File file = MUST(os::File::Open(directory.Write("out", ""), O_RDWR));
  os::Pipe pipe = MUST(os::MakePipe());
  // The same regular file serves as output and error stream. It is neither a pipe nor a terminal,
  // so both output checks must be false.
  const IO io(pipe.ReadEnd, file, file);
  EXPECT_TRUE(io.IsInputPiped());
  EXPECT_FALSE(io.IsOutputPiped() || io.IsOutputTTY());
  ASSERT_OK(io.Stdout().Write("a\x1b[31m\u202e\xff\t\n"));
  ASSERT_OK(io.Stdout().UnsafeRaw().Write("\x1b"));
  // The filter drops the escape byte and the direction override, turns the invalid byte into
  // U+FFFD and keeps tab and line end. The last escape byte is there because UnsafeRaw goes round
  // the filter.
  EXPECT_EQ(MUST(os::ReadFile(directory / "out")), "a[31m\ufffd\t\n\x1b");
}

TEST(Prompts, FilterOptionsAndFallBack) {
  Terminal terminal([] {
    const Interactive tty = MUST(IO().HasInteractive());
    const size_t index = MUST(Choose(tty, {"a", "\x1b[2Jb"}, "Pick"));
    return index == 1 && MUST(PromptInputWithDefault(tty, "Title", "Untitled")) == "Untitled" ? 0 : 1;
  });
  // Waits until the second option is drawn, without its escape byte, before any key is sent.
  terminal.Expect("  [2Jb");
  // The b narrows the list to the second option, the first return picks it and the second accepts
  // the default title. The index returned is still 1, its place in the full list and not in the
  // narrowed one.
  terminal.Send("b\r\r");
  EXPECT_TRUE(terminal.Wait().Success());
  EXPECT_EQ(terminal.Screen(), "? Pick [2Jb\n\n? Title\n\n");
}

TEST(Prompts, OfferMissingPermissions) {
  Terminal terminal([] {
    // The ACL is what the user already holds on the vault. An answer without a value means that
    // the question was declined.
    const auto ask = [](uint64_t acl) {
      const model::VaultAccess held{.VaultUUID = "v", .AccessorType = "user", .AccessorUUID = "u", .ACL = acl};
      const auto answer = MUST(PromptMissingVaultDependencies({}, "u", "v", {held}, "B", {"create_items"}, "user",
                                                              model::ACLChange::kGrant));
      return answer ? text::Join(*answer, "+") : "cancelled";
    };
    // The first round already holds view_items and so asks nothing; the other two hold nothing,
    // one to be accepted with an empty line and one to be refused.
    for (const uint64_t acl : {model::VaultPermissionBits("view_items"), 0ul, 0ul})
      MUST(os::Stdout().Print("<{}>\n", ask(acl)));
    return 0;
  });
  terminal.Expect(
      "<create_items>\nIn order to grant [create_items], the permission(s) [view_items] are also required.");
  terminal.SendLine("");
  terminal.Expect("<create_items+view_items>");
  terminal.SendLine("n");
  terminal.Expect("<cancelled>");
}

TEST(CreateFile, AsksBeforeReplacing) {
  const TempDir directory;
  // Return alone takes the default, yes, and leaves the file empty; n and Ctrl-D keep the old
  // content.
  const std::pair<std::string_view, std::string_view> cases[] = {{"\r", ""}, {"n\r", "old"}, {keys::kCtrlD, "old"}};
  for (const auto& [answer, content] : cases) {
    const std::string path = directory.Write("file", "old");
    Terminal terminal([&] {
      const Result<os::File> file = CreateFile(path, 0600, {}, false);
      // Tells a refusal by the user, 1, from any other failure, 2, so an unexpected error cannot
      // pass for an abort.
      return file.ok() ? 0 : file.error().Is(ErrAborted) ? 1 : 2;
    });
    terminal.Expect("File " + path + " already exists, overwrite it? [Y/n] ");
    terminal.Send(answer);
    EXPECT_EQ(terminal.Wait().Code, content.empty() ? 0 : 1);
    EXPECT_EQ(text::Contains(terminal.Transcript(), "Aborting.\n"), !content.empty());
    EXPECT_EQ(MUST(os::ReadFile(path)), content);
  }
}

TEST(CreateFile, NeedsForceWithoutATerminalAndFollowsNoLink) {
  const TempDir directory;
  const std::string target = directory.Write("target", "old", 0644);
  const std::string link = directory / "link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // Runs in a child process, since setsid gives up the controlling terminal for good. _exit skips
  // the destructors and exit handlers that belong to the parent, such as the removal of the
  // temporary directory.
  EXPECT_EXIT(
      {
        setsid();
        _exit(FailsWith(CreateFile(link, 0600, {}, false), "cannot prompt") ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  ASSERT_OK(MUST(CreateFile(link, 0600, {}, true)).Write("new"));
  // Lstat does not follow links, so a regular file here means that the link itself was replaced;
  // the target keeps its content.
  EXPECT_EQ(MUST(os::Lstat(link)).Mode, S_IFREG | 0600u);
  EXPECT_EQ(MUST(os::ReadFile(target)), "old");
}

// Force is on, so the refusal comes from the kind of file and not from the lack of a prompt.
TEST(CreateFile, RefusesADevice) {
  // One that the kernel would not let even a faulty build remove.
  EXPECT_TRUE(FailsWith(CreateFile("/dev/pts/ptmx", 0600, {}, true), "it is a device"));
}

TEST(CredentialFile, DeliversThroughAPipe) {
  const TempDir directory;
  // More than a Linux pipe holds by default, 64 KiB, so the contents cannot be written in one go
  // before a reader comes.
  const credential_file::File file{.Path = directory / "a/b", .Contents = std::string(200'000, 'x')};
  const credential_file::CleanUp first = MUST(file.Init());
  EXPECT_EQ(MUST(os::Stat(file.Path)).Mode, S_IFIFO | 0600u);
  EXPECT_EQ(MUST(os::Stat(directory / "a")).Permissions(), 0700u);
  EXPECT_EQ(MUST(os::ReadFile(file.Path)), file.Contents);

  // While one run holds the path, another waits for it and then gives up.
  credential_file::File other = file;
  // A short wait keeps the test quick, as the first run does not let go until its clean-up is
  // called.
  other.LockWait = 200ms;
  EXPECT_TRUE(FailsWith(other.Init(), "another run is using the credential file " + file.Path));
  EXPECT_OK(first());
  EXPECT_FALSE(os::Exists(file.Path));

  // A pipe that a killed run left behind is replaced, and a reader that leaves early does no harm.
  MUST(os::Mkfifo(file.Path));
  const credential_file::CleanUp second = MUST(file.Init());
  EXPECT_EQ(Shell("head -c 1 " + file.Path), "x");
  // The clean-up takes only its own pipe, and only once.
  MUST(os::Rename(file.Path, directory / "a/ours"));
  MUST(os::Mkfifo(file.Path));
  EXPECT_OK(second());
  EXPECT_EQ(MUST(os::Lstat(file.Path)).Mode, S_IFIFO | 0600u);
  EXPECT_OK(second());
  EXPECT_EQ(MUST(os::ReadDir(directory / "a")), (std::vector<std::string>{"b", "ours"}));
  // The pipe has to go first: opening it for writing would block for want of a reader.
  MUST(os::Remove(file.Path));

  directory.Write("a/b", "mine");
  // A leftover pipe is replaced, but a regular file may be someone's data and is left alone.
  EXPECT_TRUE(FailsWith(file.Init(), "already exists, please remove it"));
  EXPECT_EQ(MUST(os::ReadFile(file.Path)), "mine");
}

}  // namespace
}  // namespace qx::qxio
