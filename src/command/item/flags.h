#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command/args.h"
#include "command/names.h"
#include "platform/cli/flags.h"
#include "terminal/flag/generation.h"
#include "terminal/qxio/io.h"

// The flags and arguments that several item and document commands take.
namespace qx::command {

inline constexpr ArgOptions kPipeableItemArg = {
    .Use = "[{ <itemName> | <itemID> | <shareLink> | - }]", .Optional = true, .Names = names::kItem};

inline constexpr Sentinel ErrNoAutofillURLs{"autofill URLs are only available within Login and Password type items"};

// A usage error unless there is a query, or a pipe that may bring one.
Status RequireItemOrPipe(const qxio::IO& io, std::string_view query);

// Once the pipe has been read: an element without an ID must not select an item whose title is empty or "-".
Status RequireItemToChange(const qxio::IO& io, std::string_view query);

void AddRevealFlag(cli::FlagSet& flags, bool& reveal);
void AddGeneratePasswordFlag(cli::FlagSet& flags, flag::PasswordGenerationChoices& recipe, std::string usage);
// With its hidden other names.
void AddAutofillURLsFlag(cli::FlagSet& flags, std::vector<std::string>& urls, std::string usage);
// It starts as QX_INCLUDE_ARCHIVE. The noun is what its help calls the items.
void AddIncludeArchiveFlag(cli::FlagSet& flags, bool& include, std::string_view noun);

}  // namespace qx::command
