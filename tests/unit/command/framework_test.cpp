/*
 * Drives the command layer from the words of a command line to the text and exit code a user gets.
 * Argument and flag values are tested alone first; the probe command and Tree then send whole
 * lines through finding, parsing, encoding conversion and hooks, with real pipes as input and
 * output. The help and path tests reuse Tree for its commands without running them, and the last
 * test maps errors to renderings with no command at all.
 */
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "command/command.h"
#include "command/errors.h"
#include "command/format_flag.h"
#include "command/item_arg.h"
#include "command/root/help.h"
#include "command/root/input_encoding.h"
#include "command/root/invoked_path.h"
#include "command/root/render_error.h"
#include "core/errors/errors.h"
#include "peers/trustlog/error.h"
#include "platform/cli/parse.h"
#include "secrets/search/errors.h"
#include "support/testing.h"
#include "terminal/output/item.h"
#include "terminal/usage/usage.h"

namespace qx::command {
namespace {

TEST(Args, AreCountedAndAssigned) {
  std::string first, second = "kept";
  std::vector<std::string> rest;
  const ArgValue required = Arg(first, {.Name = "a"});
  const ArgValue optional = Arg(second, {.Name = "b", .Optional = true});
  const ArgValue list = Arg(rest, {.Name = "c"});
  const ArgValue optionalList = Arg(rest, {.Name = "c", .Optional = true});
  const auto assign = [](std::vector<ArgValue> values, std::string_view line) {
    return ErrorText(AssignArgs(values, text::Fields(line)));
  };

  EXPECT_EQ(assign({}, "x"), "expected at most 0 arguments but got 1 instead");
  EXPECT_EQ(assign({required, optional}, "x y z"), "expected at most 2 arguments but got 3 instead");
  EXPECT_EQ(assign({list}, ""), "expected at least 1 arguments but got 0 instead");
  EXPECT_EQ(assign({list, required}, "x y"), "only the last ArgValue passed into Bind can be an array type");
  EXPECT_EQ(assign({optional, list}, "x y"), "optional ArgValue cannot precede array type ArgValue");
  EXPECT_EQ(assign({optional, optional}, ""), "there must be at most 1 optional ArgValue");
  // The two good calls follow one another on the same variables. "x" leaves the optional one
  // alone, so it is still "kept"; "a b c" then replaces first with a and gives b and c to the
  // list. A refused call above that had assigned before its check would have overwritten "kept" as
  // well.
  assign({required, optional}, "x");
  assign({required, optionalList}, "a b c");
  EXPECT_EQ(text::Join({first, second, text::Join(rest, "+")}, " "), "a kept b+c");
  EXPECT_EQ(text::Join({required.Use(), optional.Use(), list.Use(), optionalList.Use()}, " "),
            "<a> [ <b> ] <c>... [ <c>... ]");
}

TEST(Args, AnItemIsJSONOrEmpty) {
  output::Item item;
  const ArgValue value = Arg(item, {.Name = "item"});
  ASSERT_OK(value.Set(R"({"title":"Mail"})"));
  EXPECT_EQ(item.Title, "Mail");
  // A dash replaces the item with an empty one, so the title set just before must be gone.
  ASSERT_OK(value.Set("-"));
  EXPECT_EQ(item.Title, "");
  EXPECT_TRUE(FailsWith(value.Set("{"), "Failed to create item: invalid JSON: "));
}

TEST(FormatFlag, OffersItsOwnChoicesToTheEnvironment) {
  const ScopedEnv variable("QX_FORMAT", "CSV");
  // CSV is no choice of the plain flag, which falls back to its default; once csv is offered, the
  // variable matches whatever its case.
  EXPECT_EQ(NewFormatFlag().Value(), "human-readable");
  flag::StringChoice format = NewFormatFlag({"csv"});
  EXPECT_EQ(format.Value(), "csv");
  cli::FlagSet flags;
  RegisterFormatFlag(flags, format);
  EXPECT_THAT(flags.All().front()->Usage, HasSubstr("Can be 'human-readable', 'json', or 'csv'. Can be set as"));
}

// Prints what each run sees, then spoils it.
template <Piped when>
class probeCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    // The mode picks the name, so that four instances can sit side by side in one group and a test
    // line chooses the mode by its verb.
    const char* use = when == Piped::kWithArgs       ? "edit"
                      : when == Piped::kJSONWithArgs ? "write"
                      : when == Piped::kEachFromArgs ? "create"
                                                     : "get";
    cmd.About = {.Use = use, .Aliases = {"show"}, .Short = "Probe"};
    // Both flags append to one vector, which lets the encoding test see whether shared storage is
    // converted twice.
    cmd.Flags.Add("tags", tags_, "Tags.");
    cmd.Flags.Add("tag", tags_, "", {.Hidden = true});
    cmd.Flags.Add("vault", vault_, "Look in this `vault`.");
    Bind(Arg(query_, {.Name = "item", .Optional = true}));
    HandlePipedInput(*this, when);
  }

  // These are the keys that a piped object may set. The tags are left out, so a value there comes
  // from the command line or from an earlier run.
  static void Describe(auto& self, auto& field) {
    field("id", self.query_);
    field("vault", self.vault_);
  }

  Status Validate() override { return query_ == "bad" ? Fail("refused") : Status(); }

  Status Run() override {
    QX_TRY(deps_.IO().Stdout().Print("({} {} {})", query_, vault_, text::Join(tags_, "+")));
    // Without a reset between runs, the next one would print "leaked" among its tags.
    tags_.push_back("leaked");
    return {};
  }

 private:
  std::string query_, vault_;
  std::vector<std::string> tags_;
};

// A command tree with its own input and output, good for one Run, since that closes the output
// pipe. The piped text is written before anything reads it, so it must fit into the pipe's buffer.
struct Tree {
  explicit Tree(std::string_view piped = "") : In(MUST(os::MakePipe())), Out(MUST(os::MakePipe())) {
    MUST(In.WriteEnd.Write(piped));
    MUST(In.WriteEnd.Close());
    Root.PersistentFlags.Add("account", Deps.Flags.Account, "");
    Root.PersistentFlags.Add("debug", Deps.Flags.Debug, "");
    AddGroup(Root, Deps, {.Use = "item", .Aliases = {"items"}, .Short = "Manage items"},
             {Add<probeCommand<Piped::kInsteadOfArgs>>, Add<probeCommand<Piped::kWithArgs>>,
              Add<probeCommand<Piped::kJSONWithArgs>>, Add<probeCommand<Piped::kEachFromArgs>>});
  }

  // The output, then the error.
  std::string Run(std::string_view line, std::string encoding = "") {
    const cli::Match match = cli::Find(Root, text::Split(line, " "));
    std::vector<std::string> args = MUST(cli::Parse(match));
    // Conversion comes after parsing, when flag values are already stored in their variables, and
    // before the hooks, which use them.
    if (!encoding.empty()) MUST(ConvertCommandLine(encoding, *match.Found, args));
    const Status ran = cli::RunHooks(*match.Found, args);
    // ReadAll ends only when the write end is closed. Nothing reads during the run, so the output
    // must fit into the pipe's buffer too.
    MUST(Out.WriteEnd.Close());
    return MUST(io::ReadAll(Out.ReadEnd)) + (ran ? "" : ran.error().Message());
  }

  // The pipes are declared before Deps because its initializer uses their ends, and members are
  // initialized in the order of declaration.
  os::Pipe In, Out;
  Dependencies Deps{qxio::IO(In.ReadEnd, Out.WriteEnd, Out.WriteEnd)};
  cli::Command Root{{.Use = "qx"}};
};

// An element is read over what the one before it left, but one that is a new object to create is read over the command
// line. What a run changes (the tags here) never carries over.
TEST(PipedInput, RunsOnceForEachElement) {
  const std::array<const char*, 3> cases[] = {
      {"item get --vault v --tags t", R"([{"id":"a","vault":"w"},{"id":"b"},{}])", "(a w t)(b w t)(b w t)"},
      {"item get -", "{\"id\":\"a\"}\n{}", "(a  )(a  )"},
      {"item get", "a\n\n b \n", "(a  )(b  )"},
      {"item get x", R"([{"id":"a"}])", "(x  )"},
      {"item get -", "", "(-  )"},
      {"item edit x", R"({"vault":"w"} {})", "(x w )(x w )"},
      {"item create x", R"({"vault":"w"} {})", "(x w )(x  )"},
      {"item edit x", "a\nb\n", "(x  )(x  )"},
      {"item edit bad", "a\nb\n", "unable to process line 1: refused"},
      {"item write x", R"({"vault":"w"} {"vault":"v"} {})", "(x w )(x v )(x v )"},
      {"item write x", "a\nb\n", "(x  )"},
      {"item get", R"([{"id":"a"},{"id":"bad"},{"id":"c"}])", "(a  )unable to process element 2: refused"},
      {"item get", "a\n\nbad\n", "(a  )unable to process line 3: refused"},
  };
  for (const auto& [line, piped, wanted] : cases) EXPECT_EQ(Tree(piped).Run(line), wanted) << line << " < " << piped;

  // A value of the wrong type and an array that is cut off must both fail before the command
  // prints anything.
  for (const char* broken : {R"({"id":"a","vault":1})", R"([{"id":"a")"}) {
    EXPECT_THAT(Tree(broken).Run("item get"), testing::AllOf(Not(IsEmpty()), Not(StartsWith("(")))) << broken;
  }
}

TEST(InputEncoding, ConvertsArgumentsAndEachListElementOnce) {
  // The bytes 93 FA and 96 7B are 日 and 本 in Shift_JIS. Converting the shared tag list once for
  // each of its two flags would garble text that is already UTF-8. The quotes keep the comma
  // inside one tag.
  EXPECT_EQ(Tree().Run("item get \x93\xfa --vault \x96\x7b --tags \"\x93\xfa,a\" --tag \x96\x7b", "SJIS"),
            "(日 本 日,a+本)");
}

TEST(InvokedPath, KeepsAliasesAndSkipsFlags) {
  Tree tree;
  cli::Command& get = *tree.Root.FindCommand("item")->FindCommand("get");
  // The value "my" must not be taken for a command, whether it follows its flag or an equals sign.
  // An unknown flag or a bare "--" before the subcommand makes the path fall back to the command's
  // own names.
  const std::pair<const char*, const char*> cases[] = {
      {"items show x", "qx items show"},
      {"--account my items --debug show", "qx items show"},
      {"--account=my -ab items show --vault", "qx items show"},
      {"--nope items show", "qx item get"},
      {"items -- show", "qx item get"},
  };
  for (const auto& [line, wanted] : cases) EXPECT_EQ(InvokedCommandPath(get, text::Fields(line)), wanted) << line;
}

TEST(Help, ListsGroupsApartAndOperationsInTheirOrder) {
  Tree tree;
  cli::Command& item = *tree.Root.FindCommand("item");
  // These are added after the four probes, yet the help puts them between edit and write, so the
  // listing does not follow the order of adding.
  for (const char* name : {"list", "archive"}) item.AddCommand({.Use = name, .Short = "More"});
  AddGroup(item, tree.Deps, {.Use = "template-store", .Short = "Templates"}, {});
  EXPECT_EQ(HelpText(item), R"(Manage items

Usage:  qx item [command] [flags]

Management Commands:
  template-store Templates

Commands:
  create         Probe
  get            Probe
  edit           Probe
  list           More
  archive        More
  write          Probe

Flags:
  -h, --help   Get help with item.

To list the global flags available on every command, run  'qx --help'.

Run 'qx item [command] --help' for more information on the command.
)");
  EXPECT_THAT(UsageText(*item.FindCommand("get")),
              StartsWith("Usage:  qx item get [ <item> ] [flags]\n\nAliases:\n  get, show\n\nFlags:\n"));
}

TEST(Help, ShowsAnExampleAsWritten) {
  Tree tree;
  // The indent and both line breaks at the end belong to the example and must come through
  // untrimmed.
  cli::Command& show = tree.Root.FindCommand("item")->AddCommand({.Use = "show", .Example = "  qx item show\n\n"});
  EXPECT_THAT(UsageText(show), HasSubstr("\n\nExamples:\n  qx item show\n\n\n\nFlags:\n"));
}

Error trustLogError(std::string_view code, std::optional<trustlog::HTTPError> reply = {}) {
  trustlog::Error error;
  error.Code = code;
  error.HTTP = std::move(reply);
  return error;
}

TEST(RenderError, OnlyTheOutermostLinkDecides) {
  using enum errors::ErrorType;
  const auto core = [](errors::ErrorType type) { return errors::WrapError(Fail("why"), type, "what"); };
  // The codes for server refusals are looked up, so the table ties them to their kind and not to a
  // number.
  const int unauthorized = static_cast<int>(*errors::KindOf(401));
  const int outdated = static_cast<int>(*errors::KindOf(445));
  // Each row holds the error, the start of its message, the exit code and whether usage follows. A
  // network error gives 4 under ExplainRefusal but 1 once formatted into Fail, which hides its
  // type. Usage likewise shows only when the usage error is outermost, whereas a silent error
  // stays silent inside another. ExplainRefusal replaces the text of a 401 and leaves a network
  // error's text alone.
  const std::tuple<Error, std::string, int, bool> cases[] = {
      {core(kAuthentication), "what: why", 6, false},
      {core(kUnknown), "what: why", 1, false},
      {errors::Wrap(core(kValidation), "outer"), "what: why", 8, false},
      {Fail("reading: {}", core(kNetwork)), "reading: ", 1, false},
      {errors::WrapError(errors::GetError(401), kDB, "x"), "You are not currently signed in.", unauthorized, false},
      {errors::GetError(445), "(445) This version of Torvane CLI is outdated.", outdated, false},
      {errors::ExplainRefusal(errors::WrapError(errors::GetError(401), kDB, "x"), "refused"), "refused", unauthorized,
       false},
      {errors::Wrap(errors::ExplainRefusal(errors::GetError(401), "refused"), "outer"), "refused", unauthorized, false},
      {errors::ExplainRefusal(core(kNetwork), "refused"), "what: why", 4, false},
      {errors::WrapValidationError(search::ErrEnvironmentVault, "x"), "this operation cannot be", 8, false},
      {usage::Errorf("wrong: {}", core(kNetwork)), "wrong: ", 1, true},
      {Fail("piped: {}", usage::Errorf("wrong")), "piped: wrong", 1, false},
      {Fail("piped: {}", ErrSilent), "(silent)", 1, false},
      {trustLogError("http", {{.Status = 401, .Body = "{}"}}), "You are not currently", unauthorized, false},
      {trustLogError("http"), "server returned an error", 1, false},
      {trustLogError("retry"), "conflict could not be resolved", 1, false},
      {trustLogError("other"), "an unexpected error occurred", 1, false},
  };
  for (const auto& [error, message, exitCode, showUsage] : cases) {
    const Rendering rendering = RenderError(error);
    // A rendering without a message is compared as "(silent)", so silence can stand in the table
    // like a text.
    EXPECT_THAT(rendering.Message.value_or("(silent)"), StartsWith(message));
    EXPECT_EQ(rendering.ExitCode, exitCode) << message;
    EXPECT_EQ(rendering.ShowUsage, showUsage) << message;
  }
}

}  // namespace
}  // namespace qx::command
