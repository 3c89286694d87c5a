/*
 * Checks item queries and adds flags that several commands share, each bound to a variable of the
 * calling command. The two checks belong to different moments: RequireItemOrPipe accepts a missing
 * query as long as a pipe may bring one, whereas RequireItemToChange expects the final query.
 */
#include "command/item/flags.h"

#include "command/query.h"
#include "core/env/env.h"
#include "terminal/validator/validator.h"

namespace qx::command {
namespace {

constexpr std::string_view kItemArgMissing =
    "You must specify the item with the <itemName> or <itemID> argument or as piped input.";

}  // namespace

Status RequireItemOrPipe(const qxio::IO& io, std::string_view query) {
  return RequireTargetOrPipe(io, query, kItemArgMissing);
}

Status RequireItemToChange(const qxio::IO& io, std::string_view query) {
  QX_TRY(validator::RequireQuery("<item>", query));
  return RequireTarget(io, query, kItemArgMissing);
}

void AddRevealFlag(cli::FlagSet& flags, bool& reveal) {
  flags.Add("reveal", reveal, "Don't conceal sensitive fields.");
}

void AddGeneratePasswordFlag(cli::FlagSet& flags, flag::PasswordGenerationChoices& recipe, std::string usage) {
  flags.Add("generate-password", recipe, std::move(usage), {.Bare = flag::PasswordGenerationChoices::kBare});
}

void AddAutofillURLsFlag(cli::FlagSet& flags, std::vector<std::string>& urls, std::string usage) {
  // The hidden names fill the same list as the visible one. The usage text is moved only in the
  // last call, because the loop still needs it.
  for (const char* name : {"autofill-url", "urls", "url"}) flags.Add(name, urls, usage, {.Hidden = true});
  flags.Add("autofill-urls", urls, std::move(usage));
}

void AddIncludeArchiveFlag(cli::FlagSet& flags, bool& include, std::string_view noun) {
  // Set before the command line is parsed, so an explicit flag has the last word. A variable that
  // isn't set counts as false.
  include = env::OptionalBool("QX_INCLUDE_ARCHIVE").value_or(false);
  flags.Add(
      "include-archive", include,
      fmt::format("Include {} in the Archive. Can also be set using QX_INCLUDE_ARCHIVE environment variable.", noun));
}

}  // namespace qx::command
