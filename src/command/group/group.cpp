#include "command/group/group.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Manage the groups in your Torvane account.

Groups organize your team and delegate administrative responsibilities. Give a
group access to vaults and assign it permissions, so that you don't have to keep
track of everyone separately.)help";

void registerUser(cli::Command& parent, Dependencies& deps) {
  AddGroup(
      parent, deps,
      {.Use = "user", .Aliases = {"users"}, .Short = "Manage group membership", .Long = "Manage group membership."},
      {RegisterGroupUserGrant, RegisterGroupUserRevoke, RegisterGroupUserList});
}

}  // namespace

void RegisterGroup(cli::Command& parent, Dependencies& deps) {
  AddGroup(
      parent, deps,
      {.Use = "group", .Aliases = {"groups"}, .Short = "Manage the groups in your Torvane account", .Long = kHelp},
      {RegisterGroupCreate, RegisterGroupEdit, RegisterGroupDelete, RegisterGroupList, RegisterGroupGet, registerUser});
}

}  // namespace qx::command
