#pragma once

#include <string>

#include "base/json/record.h"

namespace qx::model {

// One message of the account's notifier: whose change it tells of, by their IDs.
struct ClientMessage {
  std::string Account;
  std::string User;
  std::string Device;
  std::string Session;
  bool VaultChanged = false;

  static void Describe(auto& self, auto& field) {
    field("account", self.Account);
    field("user", self.User);
    field("device", self.Device);
    field("session", self.Session);
    field("vaultChanged", self.VaultChanged);
  }
};

}  // namespace qx::model
