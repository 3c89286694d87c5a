/*
 * Resolves one secret reference and hands the value to standard output or a file. Run fetches the
 * secret first and touches the destination only when that worked, so a failed lookup leaves an
 * existing file alone. Errors are reworded to name the reference, except those marked as silent.
 */
#include "command/errors.h"
#include "command/names.h"
#include "command/references/commands.h"
#include "command/references/delivery.h"
#include "secrets/client/client.h"
#include "secrets/search/errors.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Read the value of the field or file that a secret reference names.

A secret reference has the form qx://<vault>/<item>[/<section>]/<field>, and
each part is a name or an ID. It may end in one query parameter:

  ?attribute=<name>    of a field: value, type, title, id, purpose or otp
                       of a file: content, name, size, type or id
  ?ssh-format=openssh  an SSH private key in the OpenSSH format)help";

constexpr char kExample[] = R"help(Print the field 'password' of the item 'db' in the vault 'app-prod':

	qx read qx://app-prod/db/password

Print the current one-time password:

	qx read "qx://app-prod/db/one-time password?attribute=otp"

Print an SSH private key in the OpenSSH format:

	qx read "qx://app-prod/ssh key/private key?ssh-format=openssh"

Save a file or a key to disk:

	qx read --out-file ./key.pem qx://app-prod/server/ssh/key.pem

Use a secret in a command, in place of its plain text:

	docker login -u "$(qx read qx://prod/docker/username)" -p "$(qx read qx://prod/docker/password)")help";

class readCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "read",
                 .Short = "Read a secret reference",
                 .Long = WithReferenceDocumentation(kHelp),
                 .Example = kExample};
    cmd.Flags.Add("no-newline", noNewline_, "Do not print a new line after the secret.", {.Short = 'n'});
    delivery_.AddFlags(cmd.Flags, "Write the secret to a file instead of stdout.");
    Bind(Arg(reference_, {.Name = "reference", .Names = names::kReference}));
  }

  Status Run() override {
    Result<std::string> secret = refsyntax::GetSecret(*deps_.NewClient(), reference_);
    if (!secret) {
      // This test must come before the rewording, since Fail builds a new error from the message
      // text and would give a silent error something to print.
      if (secret.error().Is(ErrSilent)) return secret.error();  // what there was to say has been said
      // When this error is found anywhere in the chain, the plain one replaces it, so the message
      // leaves out the context that was wrapped around it.
      const Error cause = secret.error().Is(search::ErrEnvironmentVault) ? search::ErrEnvironmentVault : secret.error();
      return Fail("could not read secret '{}': {}", reference_, cause.Message());
    }
    // The flag is negated because Write asks whether to end the line. By default "abc" is printed
    // with a line break added, while "abc" that already ends in one stays as it is. With
    // --no-newline the bytes go out without an addition.
    return delivery_.Write(deps_.IO(), *std::move(secret), !noNewline_);
  }

 private:
  std::string reference_;
  // Matters for standard output only, as a file never gets the extra line break.
  bool noNewline_ = false;
  Delivery delivery_;
};

}  // namespace

void RegisterRead(cli::Command& parent, Dependencies& deps) { Add<readCommand>(parent, deps); }

}  // namespace qx::command
