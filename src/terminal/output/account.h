#pragma once

#include <string>
#include <string_view>

#include "base/json/record.h"
#include "terminal/output/human.h"

namespace qx::config {
struct AccountInformation;
}
namespace qx::model {
struct Account;
class Session;
}  // namespace qx::model

namespace qx::output {

struct Account {
  std::string ID;
  std::string Name;
  std::string Domain;
  std::string Type;
  std::string State;
  time::Time CreatedAt;

  Human HumanReadable(TimeFormatter formatTime) const;
  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("name", self.Name, json::kOmitEmpty);
    field("domain", self.Domain, json::kOmitEmpty);
    field("type", self.Type, json::kOmitEmpty);
    field("state", self.State, json::kOmitEmpty);
    field("created_at", self.CreatedAt);
  }
};

// An account as this machine knows it.
struct PartialAccount {
  std::string URL;
  std::string Email;
  std::string UserUUID;
  std::string AccountUUID;

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    field("url", self.URL);
    field("email", self.Email);
    field("user_uuid", self.UserUUID);
    field("account_uuid", self.AccountUUID);
  }
};

struct PartialAccountWithShorthand : PartialAccount {
  std::string Shorthand;

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    PartialAccount::Describe(self, field);
    field("shorthand", self.Shorthand, json::kOmitEmpty);
  }
};

struct PartialAccountWithUserType : PartialAccountWithShorthand {
  std::string UserType;

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    PartialAccountWithShorthand::Describe(self, field);
    field("user_type", self.UserType, json::kOmitEmpty);
  }
};

// Who a service account or a Zivizer token is. Older scripts read the two keys in capitals.
struct IntegrationInfo {
  std::string URL;
  std::string URLDeprecated;
  std::string IntegrationID;
  std::string AccountUUID;
  std::string UserType;
  std::string UserTypeDeprecated;

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    field("url", self.URL);
    field("URL", self.URLDeprecated, json::kOmitEmpty);
    field("user_uuid", self.IntegrationID);
    field("account_uuid", self.AccountUUID);
    field("user_type", self.UserType);
    field("ServiceAccountType", self.UserTypeDeprecated, json::kOmitEmpty);
  }
};

Account AccountFromModel(const model::Account& account);
PartialAccountWithShorthand PartialAccountFromInfoWithShorthand(const config::AccountInformation& account);
PartialAccountWithUserType PartialAccountFromInfoWithUserType(const config::AccountInformation& account,
                                                              std::string_view userType);
IntegrationInfo IntegrationInfoFromSASession(const model::Session& session);

}  // namespace qx::output
