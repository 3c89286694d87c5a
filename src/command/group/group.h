#pragma once

#include <string_view>

#include "command/command.h"
#include "command/names.h"

namespace qx::command {

Registrar RegisterGroup;

Registrar RegisterGroupCreate;
Registrar RegisterGroupEdit;
Registrar RegisterGroupDelete;
Registrar RegisterGroupList;
Registrar RegisterGroupGet;
Registrar RegisterGroupUserGrant;
Registrar RegisterGroupUserRevoke;
Registrar RegisterGroupUserList;

inline constexpr ArgOptions kGroupArg = {
    .Use = "[{ <groupName> | <groupID> | - }]", .Optional = true, .Names = names::kGroup};
inline constexpr std::string_view kGroupArgMissing =
    "You must specify the group with either the <groupID> or <groupName> argument.";

inline constexpr char kGroupPipeExamples[] = R"help(Get details for all groups:

	qx group list --format=json | qx group get -

Get details for the groups that have access to a vault:

	qx group list --vault Staging --format=json | qx group get -)help";

}  // namespace qx::command
