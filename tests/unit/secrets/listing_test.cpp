/*
 * Checks the index against the slow answer: Listing takes a list of items, and the UUIDs from
 * Matching must equal those collected by calling Match on a copy, item by item. Two literal
 * results at the end pin the matching rules themselves.
 */
#include "secrets/search/listing.h"

#include "support/testing.h"

namespace qx::search {
namespace {

std::vector<std::string> uuidsOf(const std::vector<const local::Listed*>& items) {
  std::vector<std::string> uuids;
  for (const local::Listed* item : items) uuids.push_back(item->UUID);
  return uuids;
}

// The index finds what a pass over every item finds, in the same order, however often it is asked.
TEST(Listing, FindsWhatAPassFinds) {
  std::vector<local::Listed> items = {
      {.UUID = "a", .Title = "Émail", .Ainfo = "ada", .URLs = {"www.example.co.uk", "https://www.other.org/login"}},
      {.UUID = "b", .Title = "ÉMAIL", .Ainfo = "bob"},
      {.UUID = "c", .Title = "Shop", .Ainfo = "ada", .URLs = {"shop.example.co.uk"}},
      {.UUID = "d", .Title = "ada@émail"},
      {.UUID = "e", .Title = "x\xff"},
  };
  for (int i = 0; i < 50; ++i) items.push_back({.UUID = "filler" + std::to_string(i), .Title = "Login"});
  // Taken before the move below, after which items can no longer serve for the comparison.
  const std::vector<local::Listed> copy = items;
  const Listing listing(std::move(items));

  const std::string queries[] = {"éMAIL",
                                 "ADA@émail",
                                 "example.co.uk",
                                 "ada@example.co.uk",
                                 "other.org/login",
                                 "",
                                 "ada@",
                                 "Example.co.uk",
                                 "co.uk",
                                 "ADA@example.co.uk",
                                 "C",
                                 "LOGIN",
                                 "x\xfe",
                                 "bob@ÉMAIL",
                                 "nothing"};
  // The second round puts the same queries to the same listing, so an answer changed by earlier
  // queries would show.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& query : queries) {
      std::vector<std::string> passed;
      for (const local::Listed& item : copy) {
        if (item.Match(query)) passed.push_back(item.UUID);
      }
      EXPECT_EQ(uuidsOf(listing.Matching(query)), passed) << query;
    }
  }
  EXPECT_THAT(uuidsOf(listing.Matching("ada@example.co.uk")), testing::ElementsAre("a", "c"));
  // A title matches as a whole and without regard to case, É included, so ada@émail in d is not
  // found.
  EXPECT_THAT(uuidsOf(listing.Matching("émail")), testing::ElementsAre("a", "b"));
}

}  // namespace
}  // namespace qx::search
