#pragma once

#include "base/result/result.h"

// Failures that several commands share.
namespace qx::command {

// The user has been told already: nothing more is printed, and the exit code is 1.
inline constexpr Sentinel ErrSilent{""};

inline constexpr Sentinel ErrNotCurrentlySignedIn{
    "You are not currently signed in. Please run `qx signin --help` for instructions"};

// What a command makes of qxio::ErrCannotPrompt.
inline constexpr Sentinel ErrCannotPromptForConfirmation{
    "cannot prompt for confirmation. Use the '-f' or '--force' flag to skip confirmation."};

inline constexpr Sentinel ErrConnectJSONOnly{
    "Zivizer can only be used in combination with the JSON output format. Configure '--format=json' or unset "
    "'QX_CONNECT_HOST' and 'QX_CONNECT_TOKEN' environment variables"};

}  // namespace qx::command
