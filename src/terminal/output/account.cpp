#include "terminal/output/account.h"

#include "records/model/account.h"
#include "records/model/session.h"
#include "state/config/account.h"
#include "terminal/output/letters.h"

namespace qx::output {
namespace {

constexpr LetterWord kTypes[] = {{"I", "INDIVIDUAL"}, {"T", "TEAM"}, {"B", "BUSINESS"}, {"F", "FAMILY"}};
constexpr LetterWord kStates[] = {{"A", "ACTIVE"},    {"D", "DELETED"}, {"R", "REGISTERED"},
                                  {"S", "SUSPENDED"}, {"X", "PURGING"}, {"Z", "PURGED"}};

}  // namespace

Human Account::HumanReadable(TimeFormatter formatTime) const {
  return Human::Labelled({{"ID", ID},
                          {"Name", Name},
                          {"Domain", Domain},
                          {"Type", Type},
                          {"State", State},
                          {"Created", formatTime(CreatedAt)}});
}

Human PartialAccount::HumanReadable(TimeFormatter) const {
  return Human::Labelled({{"URL", URL}, {"Email", Email}, {"User ID", UserUUID}});
}

Human PartialAccountWithShorthand::HumanReadable(TimeFormatter) const {
  return Human::Labelled({{"Shorthand", Shorthand}, {"URL", URL}, {"Email", Email}, {"User ID", UserUUID}});
}

Human PartialAccountWithUserType::HumanReadable(TimeFormatter) const {
  return Human::Labelled({{"URL", URL}, {"Email", Email}, {"User ID", UserUUID}, {"User Type", UserType}});
}

Human IntegrationInfo::HumanReadable(TimeFormatter) const {
  return Human::Labelled({{"URL", URL}, {"Integration ID", IntegrationID}, {"User Type", UserType}});
}

Account AccountFromModel(const model::Account& account) {
  return {.ID = account.UUID,
          .Name = account.Name,
          .Domain = account.Domain,
          .Type = WordFor(account.AccountType(), kTypes, "UNKNOWN"),
          .State = WordFor(account.State, kStates, "UNKNOWN"),
          .CreatedAt = account.CreatedAt};
}

PartialAccountWithShorthand PartialAccountFromInfoWithShorthand(const config::AccountInformation& account) {
  return {
      {.URL = account.URL, .Email = account.Email, .UserUUID = account.UserUUID, .AccountUUID = account.AccountUUID},
      account.Shorthand};
}

PartialAccountWithUserType PartialAccountFromInfoWithUserType(const config::AccountInformation& account,
                                                              std::string_view userType) {
  return {PartialAccountFromInfoWithShorthand(account), std::string(userType)};
}

IntegrationInfo IntegrationInfoFromSASession(const model::Session& session) {
  const std::string url = session.RawURL.starts_with("https://") ? session.RawURL : "https://" + session.RawURL;
  return {.URL = url,
          .URLDeprecated = url,
          .IntegrationID = session.UserUUID,
          .AccountUUID = session.AccountUUID,
          .UserType = "SERVICE_ACCOUNT",
          .UserTypeDeprecated = "SERVICE_ACCOUNT"};
}

}  // namespace qx::output
