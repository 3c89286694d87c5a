#pragma once

#include <string>

#include "base/time/time.h"

namespace qx::aws {

// A key pair, or temporary credentials. The plugin cache and aws-vault's keyrings both hold its JSON form.
struct Credentials {
  std::string AccessKeyID;
  std::string SecretAccessKey;
  std::string SessionToken;
  std::string Source;
  bool CanExpire = false;
  time::Time Expires;
  std::string AccountID;

  static void Describe(auto& self, auto& field) {
    field("AccessKeyID", self.AccessKeyID);
    field("SecretAccessKey", self.SecretAccessKey);
    field("SessionToken", self.SessionToken);
    field("Source", self.Source);
    field("CanExpire", self.CanExpire);
    field("Expires", self.Expires);
    field("AccountID", self.AccountID);
  }
};

}  // namespace qx::aws
