/*
 * Prints a user's details, or instead their public key or its fingerprint. Run gets the user from
 * signedInUser with '--me' and from namedUser otherwise, and both give the same output record.
 * That record is either printed or used only for its ID, with which printKey fetches the user
 * again, this time with the key. Validate keeps the conflicting flags apart, and the later steps
 * rely on that.
 */
#include "command/names.h"
#include "command/query.h"
#include "command/user/user.h"
#include "secrets/search/people.h"
#include "security/crypto/rsa_key.h"
#include "terminal/output/user.h"
#include "terminal/output/write.h"
#include "terminal/qxio/printer.h"
#include "terminal/validator/validator.h"
#include "velmo/api/account.h"
#include "velmo/api/service_accounts.h"
#include "velmo/api/users.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

// This is a format string: the closing braces take kUserPipeExamples when the command is
// registered. A literal brace added to the text would have to be doubled.
constexpr char kExample[] = R"help(Look up a user by name:

	qx user get "Noor Hale"

Look up a user by email address:

	qx user get noor@example.org

{})help";

// A service account also shows when it expires.
Result<output::User> signedInUser(velmo::API& api) {
  const auto account = QX_TRY(api.Account().GetInfo({model::account_attr::kMe}));
  // Even though kMe was asked for, the account may come back without a user, so this is checked
  // before Me is dereferenced.
  if (!account.Me) return api::ErrNoSignedInUser;
  output::User user = output::UserFromModel(*account.Me);
  // The expiry is held by the service account and not by the user, so it takes a second request,
  // which is made for service accounts only.
  if (account.Me->IsServiceAccount()) user.ExpiresAt = QX_TRY(api.ServiceAccounts().GetByUUID(user.ID)).ExpiresAt;
  return user;
}

Result<output::User> namedUser(velmo::API& api, std::string_view query) {
  // Validate lets an empty query pass when input is piped, so the query is checked again before it
  // reaches the search.
  QX_TRY(validator::RequireQuery("<user>", query));
  return output::UserFromModel(QX_TRY(search::UserFromQuery(api, query)));
}

class userGetCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "get",
                 .Short = "Get details about a user",
                 .Long = "Get details about a user. Specify the user by their email address, name, or ID.\n\n" +
                         PipedInputHelp("user"),
                 .Example = fmt::format(kExample, kUserPipeExamples)};
    cmd.Flags.Add("me", me_, "Get the authenticated user's details.");
    cmd.Flags.Add("public-key", publicKey_, "Get the user's public key.");
    cmd.Flags.Add("fingerprint", fingerprint_, "Get the user's public key fingerprint.");
    Bind(Arg(query_, {.Use = "[{ <email> | <name> | <userID> | --me | - }]", .Optional = true, .Names = names::kUser}));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("id", self.query_); }

  Status Validate() override {
    if (me_ && !query_.empty()) return Fail("'--me' and the <user> argument are mutually exclusive");
    if (!me_ && query_.empty() && !deps_.IO().IsInputPiped()) {
      return Fail("you must provide either the <user> argument or the '--me' flag");
    }
    if (publicKey_ && fingerprint_)
      return Fail("you can't use both '--public-key' and '--fingerprint' at the same time");
    return {};
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    // Only the chosen side runs, so with '--me' the query is neither checked nor searched for.
    const auto user = QX_TRY(me_ ? signedInUser(*api) : namedUser(*api, query_));
    return publicKey_ || fingerprint_ ? printKey(*api, user.ID) : deps_.Printer().Print(user);
  }

 private:
  Status printKey(velmo::API& api, std::string_view uuid) const {
    // The record that Run holds has no key in it, hence this second lookup by ID.
    const auto key = QX_TRY(api.Users().GetByUUID(uuid, {model::user_attr::kPubkey})).PubKey;
    if (!key) return Fail("user {} has no public key", uuid);
    qxio::SafeWriter out = deps_.IO().Stdout();
    // Run comes here with at least one of the two flags set and Validate has refused both
    // together, so past this line the fingerprint is what was asked for.
    if (publicKey_) return output::Writeln(out, deps_.Flags.Encoding, json::Encode(*key));
    return out.Print("{}\n", QX_TRY(crypto::RSAPublicKeyFromJWK(*key)).Fingerprint().Legible);
  }

  std::string query_;
  bool me_ = false;
  bool publicKey_ = false;
  bool fingerprint_ = false;
};

}  // namespace

void RegisterUserGet(cli::Command& parent, Dependencies& deps) { Add<userGetCommand>(parent, deps); }

}  // namespace qx::command
