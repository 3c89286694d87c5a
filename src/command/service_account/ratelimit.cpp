#include "command/names.h"
#include "command/service_account/service_account.h"
#include "core/service_account/token.h"
#include "records/model/session.h"
#include "secrets/search/service_account.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/service_accounts.h"
#include "velmo/request/auth_source.h"

namespace qx::command {
namespace {

class serviceAccountRateLimitCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "ratelimit",
                 .Aliases = {"ratelimits"},
                 .Short = "Retrieve rate limit usage for a service account",
                 .Long = "Retrieve hourly and daily rate limit usage for a service account."};
    Bind(Arg(
        query_,
        {.Use = "[{ <serviceAccountName> | <serviceAccountID> }]", .Optional = true, .Names = names::kServiceAccount}));
  }

  Status Validate() override {
    const bool isServiceAccount = service_account::IsServiceAccountTokenSet();
    if (!isServiceAccount && query_.empty()) {
      return Fail("you must specify the service account with the <serviceAccountName> or <serviceAccoundID>");
    }
    if (isServiceAccount && !query_.empty()) {
      return Fail("you cannnot provide <uuid/name> argument when QX_SERVICE_ACCOUNT_TOKEN is set");
    }
    return {};
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const std::string uuid = QX_TRY(serviceAccountUUID(*api));
    std::vector<output::RateLimit> limits;
    for (const model::RateLimit& limit : QX_TRY(api->ServiceAccounts().GetRateLimits(uuid))) {
      limits.push_back(output::RateLimitFromModel(limit));
    }
    return deps_.Printer().PrintList(limits);
  }

 private:
  Result<std::string> serviceAccountUUID(velmo::API& api) const {
    if (service_account::IsServiceAccountTokenSet()) return QX_TRY(api.AuthController()->Session())->UserUUID;
    return QX_TRY(search::ServiceAccountFromQuery(api, query_, model::service_account_type::kUserManaged)).UUID;
  }

  std::string query_;
};

}  // namespace

void RegisterServiceAccountRateLimit(cli::Command& parent, Dependencies& deps) {
  Add<serviceAccountRateLimitCommand>(parent, deps);
}

}  // namespace qx::command
