// A proxy in front of the service renames a vault away, makes another under its old name, and gives qx the overview or
// the vault listing from before the rename, while the daemon has seen the change, or with the cache off. A command
// that takes the vault by its name acts on the new vault, or fails, prints nothing and changes nothing.

#include "base/text/strings.h"
#include "e2e/harness.h"

namespace qx::e2e {
namespace {

using sandbox::Fault;

constexpr char kOverview[] = "GET /api/v2/overview";
constexpr char kListing[] = "GET /api/v1/vaults";

class VaultNames : public QxTest {
 protected:
  void SetUp() override { SignIn(); }

  std::string Create(const std::string& name) { return Json({"vault", "create", name})["id"].String(); }

  // The vaults, each with its item count, and whether each is there.
  std::string Service(const std::vector<std::string>& ids) {
    const auto state = Box().Service.Lock();
    std::string shown;
    for (const std::string& id : ids) {
      const auto found = state->Vaults.find(id);
      shown += found == state->Vaults.end() ? " gone" : fmt::format(" {} items", found->second.Items.size());
    }
    return shown;
  }
};

TEST_F(VaultNames, AVaultRenamedAwayIsNotTakenForTheOneNowUnderItsNameFromAnEarlierOverviewOrListing) {
  enum class Overview { kFresh, kBefore, kFails };
  struct Case {
    std::string_view Name;
    bool Cache;
    Overview Given;
    bool Listing;  // given from before the rename
    std::string_view Command;
  };
  const std::vector<Case> cases = {
      {"delete, overview from before, daemon warm", true, Overview::kBefore, false, "delete"},
      {"create an item, overview from before, daemon warm", true, Overview::kBefore, false, "item"},
      {"delete, overview failing, listing from before, daemon warm", true, Overview::kFails, true, "delete"},
      {"create an item, overview failing, listing from before, daemon warm", true, Overview::kFails, true, "item"},
      {"delete, overview and listing from before, daemon warm", true, Overview::kBefore, true, "delete"},
      {"create an item, overview and listing from before, daemon warm", true, Overview::kBefore, true, "item"},
      {"delete, overview from before, cache off", false, Overview::kBefore, false, "delete"},
      {"create an item, overview from before, cache off", false, Overview::kBefore, false, "item"},
      {"delete, listing from before, cache off", false, Overview::kFresh, true, "delete"},
      {"create an item, listing from before, cache off", false, Overview::kFresh, true, "item"},
      // The record fetched for the vault's people is newer than the listing that found it by its name.
      {"list its people, overview failing, listing from before, cache off", false, Overview::kFails, true, "people"},
  };
  int run = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Name);
    HTTP().ClearFaults();
    const std::string name = fmt::format("Deploy{}", ++run);
    const std::string renamed = Create(name);
    // The daemon holds the listing in which the vault has that name.
    Ok({"vault", "list"});
    Ok({"item", "list", "--vault", name});
    const sandbox::Response overview = HTTP().Replies(kOverview).back();
    const sandbox::Response listing = HTTP().Replies(kListing).back();
    Ok({"vault", "edit", name, "--name", "Archive" + name});
    const std::string named = Create(name);

    if (test.Given == Overview::kFails) {
      HTTP().Inject({.Route = kOverview, .Reply = {.Status = 500}, .Times = Fault::kAlways});
    } else if (test.Given == Overview::kBefore) {
      HTTP().Inject({.Route = kOverview, .Reply = overview, .Times = Fault::kAlways});
    }
    if (test.Listing) HTTP().Inject({.Route = kListing, .Reply = listing, .Times = Fault::kAlways});
    Args command = {"item", "create", "--vault", name, "--category", "login", "--title", "T", "password=s3cret"};
    if (test.Command == "delete") command = {"vault", "delete", name};
    if (test.Command == "people") command = {"vault", "user", "list", name};
    if (!test.Cache) command.push_back("--cache=false");

    const std::string before = Service({renamed, named});
    const Outcome outcome = Qx(command);
    const std::string after = Service({renamed, named});
    EXPECT_THAT(outcome.Err, Not(HasSubstr("s3cret")));
    if (test.Command == "people") {
      EXPECT_TRUE(
          Failed(outcome, fmt::format("found by the name \"{}\" now carries the name \"Archive{}\"", name, name)));
    }
    if (outcome.Code != 0) {
      EXPECT_EQ(outcome.Out, "") << outcome;
      EXPECT_EQ(after, before) << outcome;
      continue;
    }
    // On the vault now under the name, and on it alone.
    const std::string acted = test.Command == "delete" ? " gone" : " 1 items";
    EXPECT_EQ(after, " 0 items" + acted) << outcome;
  }
}

}  // namespace
}  // namespace qx::e2e
