/*
 * Creates a user, through the SCIM bridge if one is set up and through the account's own API
 * otherwise. Run asks OptionalSCIMBridge for a client and lets its presence decide between
 * createWithBridge and createWithService. Both turn their answer into the same kind of output
 * record, so Run prints it without knowing which route was taken.
 */
#include "command/provisioning/bridge.h"
#include "command/user/user.h"
#include "terminal/flag/text.h"
#include "terminal/output/user.h"
#include "terminal/qxio/printer.h"
#include "velmo/api/users.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Provision a user in the authenticated account.

Provisioned users receive an invitation by email. Once they have accepted it, an
administrator confirms them on the Torvane website or with 'qx user confirm'.
Invited users are not billed until they accept.

If your account uses automated provisioning, first store its settings with
'qx provisioning configure'. This command then provisions users that way.)help";

constexpr char kExample[] = R"help(Invite a user:

	qx user provision --name "Noor Hale" --email noor@example.org

Invite a user through automated provisioning:

	qx provisioning configure --token qx://IT/SCIM/credential --url https://scim.example.org
	qx user provision --name "Noor Hale" --email noor@example.org)help";

class userProvisionCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "provision",
                 .Short = "Provision a user in the authenticated account",
                 .Long = kHelp,
                 .Example = kExample};
    // Name and email are marked as required, so the class has no Validate of its own and the
    // create methods read both values without a check.
    cmd.Flags.Add("name", name_, "Provide the user's name.", {.Required = true});
    cmd.Flags.Add("email", email_, "Provide the user's email address.", {.Required = true});
    cmd.Flags.Add("language", language_, "Provide the user's account language.");
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    // Having no bridge is a normal result here and leads to the API. An error is different: it
    // ends the command, and no invitation is sent by the other route instead.
    const auto bridge = QX_TRY(OptionalSCIMBridge(deps_));
    const auto user = QX_TRY(bridge ? createWithBridge(*bridge) : createWithService(*api));
    return deps_.Printer().Print(user);
  }

 private:
  Result<output::User> createWithBridge(const scim::Client& bridge) const {
    const auto user = QX_TRY(bridge.Create(name_.Value(), email_.Value(), language_));
    // The bridge's answer supplies just these three fields; the others keep their defaults.
    return output::User{{.ID = user.ID, .Name = user.Name, .Email = user.Email}};
  }

  Result<output::User> createWithService(velmo::API& api) const {
    // Fetched before the user is created, so an account without provision managers fails here with
    // nothing changed.
    const auto details = QX_TRY(ProvisioningDetails(api));
    const api::NewUser invited{.Email = email_.Value(), .Name = name_.Value(), .Language = language_};
    return output::UserFromModel(QX_TRY(api.Users().Create(details, invited)));
  }

  flag::NonEmptyString name_;
  flag::NonEmptyString email_;
  // Sent on either route when '--language' is not given.
  std::string language_ = "en";
};

}  // namespace

void RegisterUserProvision(cli::Command& parent, Dependencies& deps) { Add<userProvisionCommand>(parent, deps); }

}  // namespace qx::command
