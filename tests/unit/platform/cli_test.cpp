#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "platform/cli/completion.h"
#include "platform/cli/parse.h"
#include "platform/cli/usage.h"
#include "support/testing.h"

namespace qx::cli {
namespace {

// app [--account x] [--format x] item|items get [flags]
struct App {
  App() {
    Root.PersistentFlags.Add("account", Account, "Use this `account`.");
    Root.PersistentFlags.Add("format", RootFormat, "");
    Root.AddCommand({.Use = "secret", .Hidden = true});
    Root.AddCommand({.Use = "item", .Aliases = {"items"}, .Short = "Items"}).AddCommandsOnDemand([this](Command& item) {
      Get = &item.AddCommand({.Use = "get <item>", .Short = "Get one"});
      Get->Flags.Add("out", Out, "Write to this `file` instead of showing it on the screen.", {.Short = 'o'});
      Get->Flags.Add("force", Force, "Don't ask.", {.Short = 'f'});
      Get->Flags.Add("bare", Bare, "No line break.", {.Short = 'n'});
      Get->Flags.Add("format", Format, "", {.Hidden = true});
      Get->Flags.Add("recipe", Recipe, "Generate.", {.Bare = "standard"});
      Get->Flags.Add("tags", Tags, "Tags.");
      Get->Flags.Add("bits", Bits, "Size.");
      Get->Run = [this](std::span<const std::string> args) -> Status {
        Args = text::Join(args, "|");
        return {};
      };
    });
  }

  Status Run(std::string_view line) {
    const Match match = Find(Root, text::Fields(line));
    return RunHooks(*match.Found, QX_TRY(Parse(match)));
  }

  std::string State() const {
    return fmt::format("args={} account={} out={} force={} bare={} recipe={} tags={}", Args, Account, Out, Force, Bare,
                       Recipe, text::Join(Tags, "|"));
  }

  Command Root{{.Use = "app"}};
  Command* Get = nullptr;
  std::string Args, Account, RootFormat, Format, Out, Recipe;
  std::vector<std::string> Tags;
  bool Force = false, Bare = false;
  int Bits = 4096;
};

TEST(Cli, ReadsEveryFormOfFlag) {
  const std::pair<const char*, const char*> cases[] = {
      {"--account a items get x --out y z", "args=x|z account=a out=y "},
      {"item --account=a get --out=y=z", "args= account=a out=y=z "},
      {"item --out y get", "args= account= out=y "},
      {"--account item item get get", "args=get account=item "},
      {"item get -o -f", "out=-f force=false"},
      {"item get -oy", "out=y "},
      {"item get -o=y", "out=y "},
      {"item get -nfo y", "out=y force=true bare=true"},
      {"item get -f false", "args=false account= out= force=true"},
      {"item get -f --force=false -n=1", "force=false bare=true"},
      {"item get --recipe x", "args=x account= out= force=false bare=false recipe=standard"},
      {"item get --recipe=x", "recipe=x"},
      {R"(item get --tags a,,b --tags= --tags "c,""d""",e)", R"(tags=a||b|c,"d"|e)"},
      {"item get - a -- --out -- -f", "args=-|a|--out|--|-f account= out= force=false"},
  };
  for (const auto& [line, wanted] : cases) {
    App app;
    EXPECT_OK(app.Run(line)) << line;
    EXPECT_THAT(app.State(), HasSubstr(wanted)) << line;
  }
}

TEST(Cli, RefusesWhatItCannotRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"itme get --out x", R"(unknown command "itme" for "app")"},
      {"items put", R"(unknown command "put" for "app item")"},
      {"item -- get", R"(unknown command "get" for "app item")"},
      {"--nope item get", "unknown flag: --nope"},
      {"item get --nope=secret", "unknown flag: --nope"},
      {"item get -fx=secret", "unknown shorthand flag: 'x' in -fx"},
      {"item get --out", "flag needs an argument: --out"},
      {"item get -fo", "flag needs an argument: -o"},
      {"item get --force=maybe", R"(invalid argument "maybe" for "--force" flag: parsing "maybe": invalid syntax)"},
      {"item get --bits 4294967296",
       R"(invalid argument "4294967296" for "--bits" flag: parsing "4294967296": value out of range)"},
      {"item get --tags \"a", R"(invalid argument "\"a" for "--tags" flag: a quoted element has no closing quote)"},
  };
  for (const auto& [line, wanted] : cases) EXPECT_EQ(ErrorText(App().Run(line)), wanted);
}

TEST(Cli, LocalFlagsShadowAndRequiredOnesMustBeGiven) {
  App app;
  ASSERT_OK(app.Run("--format csv item get"));
  EXPECT_EQ(app.Format, "csv");
  EXPECT_EQ(app.RootFormat, "");
  EXPECT_TRUE(app.Get->Given("format"));
  EXPECT_FALSE(app.Get->Given("out"));

  std::string user, vault;
  app.Get->Flags.Add("vault", vault, "", {.Required = true});
  app.Get->Flags.Add("user", user, "", {.Required = true});
  EXPECT_EQ(ErrorText(app.Run("item get")), R"(required flag(s) "user", "vault" not set)");
  EXPECT_OK(app.Run("item get --user= --vault v"));
}

TEST(Cli, ListsFlagsAlignedAndWrapped) {
  App app;
  ASSERT_OK(app.Run("item get --bits 1"));
  EXPECT_EQ(UseLine(*app.Get), "app item get <item> [flags]");
  EXPECT_EQ(FlagUsages(app.Get->OwnFlags(), 64), R"(  -n, --bare                No line break.
      --bits int            Size. (default 4096)
  -f, --force               Don't ask.
  -o, --out file            Write to this file instead of
                            showing it on the screen.
      --recipe[=standard]   Generate.
      --tags strings        Tags.)");
  EXPECT_THAT(FlagUsages(app.Get->OwnFlags(), 0), StartsWith("  -n, --bare\n          No line break.\n"));
}

TEST(Cli, CompletesCommandsFlagsAndValues) {
  const std::pair<const char*, const char*> cases[] = {
      {":", "item\tItems\n"},
      {"--account a items :g", "get\tGet one\n"},
      {"item get :--fo", "--force\tDon't ask.\n"},
      {"item get x :--a", "--account\tUse this account.\n"},
      {"item get :--force=f", "--force=false\t\n"},
      {"--account :", ""},
      {"item get -fo :-", ""},
      {"item get -- :-", ""},
      {"nope :", ""},
  };
  for (const auto& [request, wanted] : cases) {
    App app;
    EXPECT_EQ(Complete(app.Root, text::Fields(request)), wanted) << request;
  }
}

}  // namespace
}  // namespace qx::cli
