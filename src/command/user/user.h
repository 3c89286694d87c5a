/*
 * Declares the registrars of the user commands, along with the argument options, error text and
 * examples that several of them share.
 */
#pragma once

#include <string_view>

#include "command/command.h"
#include "command/names.h"

namespace qx::model {
// Declaring the type is enough for the return type below; code that calls ProvisioningDetails
// needs the full definition.
struct ProvisioningAccountDetails;
}

namespace qx::command {

Registrar RegisterUser;

Registrar RegisterUserConfirm;
Registrar RegisterUserProvision;
Registrar RegisterUserSuspend;
Registrar RegisterUserReactivate;
Registrar RegisterUserList;
Registrar RegisterUserGet;
Registrar RegisterUserDelete;
Registrar RegisterUserEdit;
Registrar RegisterUserRecoveryBegin;

// Optional, because the user may come from piped input instead. A command that binds this must
// therefore check for a target in its own Validate.
inline constexpr ArgOptions kUserArg = {
    .Use = "[{ <email> | <name> | <userID> | - }]", .Optional = true, .Names = names::kUser};
inline constexpr std::string_view kUserArgMissing =
    "You must specify the user with either the <userID> or <name> argument or as piped input.";

// The list command shows this text as it stands, while the get command inserts it into its own
// examples as a format argument, so braces in it need no doubling.
inline constexpr char kUserPipeExamples[] = R"help(Get details for all users:

	qx user list --format=json | qx user get -

Get the public keys of a group's users:

	qx user list --group security --format=json | qx user get - --public-key

Get details for the users who have access to a vault:

	qx user list --vault Staging --format=json | qx user get -)help";

// For an account without provision managers, the error says where to set them up.
Result<model::ProvisioningAccountDetails> ProvisioningDetails(velmo::API& api);

}  // namespace qx::command
