/*
 * Holds the steps common to the Environment commands: opening the API, checking arguments, wording
 * name errors and writing secrets. For `secret create` and `secret edit`, registerInputs ties
 * flags and arguments to members, ReadJSON fills piped_, CheckStdinArg judges the "-" against it,
 * and Details and Print serve Run. piped_ stays empty until an object has been decoded, and both
 * messages about missing JSON rely on that.
 */
#include "command/environment/shared.h"

#include "base/text/unicode.h"
#include "command/names.h"
#include "peers/sdk/session.h"
#include "terminal/usage/usage.h"
#include "terminal/validator/validator.h"

namespace qx::command {
namespace {

// Has no full stop, as both users carry the sentence on: one with the read error, the other with
// ", but found none."
constexpr std::string_view kExpectedObject = R"(Expected a JSON object on stdin, such as {"value": "..."})";

}  // namespace

Result<sdk::EnvironmentsAPI> OpenEnvironments(Dependencies& deps) {
  // Has to come before InitLazySession: the load then overlaps with the sign-in instead of
  // following it.
  const sdk::ClientMaker makeClient = sdk::PrepareClient();
  return QX_TRY(makeClient(QX_TRY(deps.InitLazySession()))).Environments();
}

Status CheckEnvironmentArg(const qxio::IO& io, std::string_view query) {
  if (validator::InspectQuery(query) || io.IsInputPiped()) return {};
  return usage::Errorf(
      "You must specify the Environment with either the <environmentID> or <environmentName> argument or as piped "
      "input.");
}

Status CheckEnvironmentFlag(std::string_view query) {
  if (validator::InspectQuery(query)) return {};
  return usage::Errorf("You must specify the Environment with the '--environment' flag, by ID or name.");
}

Error UntrimmedNameError() {
  return usage::Errorf("An Environment's name can't start or end with spaces. Specify the name without them.");
}

// The text of ErrInvalidName is set after "A secret's name ", so it must read as the rest of that
// sentence. Failures of other kinds fall through to the general message.
Error SecretNameError(const Error& failure) {
  if (failure.Is(validator::ErrContainsSpaces)) {
    return usage::Errorf(
        "A secret's name can't contain spaces. Specify a name with only letters, digits, and underscores.");
  }
  if (failure.Is(validator::ErrInvalidName)) return usage::Errorf("A secret's name {}", failure);
  return usage::Errorf("Invalid secret name: {}", failure);
}

output::EnvironmentSecret SecretToPrint(const sdk::EnvironmentSecret& secret, bool reveal) {
  output::EnvironmentSecret record = output::EnvironmentSecretFromSDK(secret);
  // Doesn't look at secret.Concealed first; what becomes of a plain value is up to ConcealValue.
  if (!reveal) record.ConcealValue();
  return record;
}

Status SecretWriteCommand::ReadJSON(json::Reader& reader) {
  // Decoding would put a replacement character for each invalid byte, and so store a different secret.
  const std::string_view source = QX_TRY(reader.ReadRaw());
  if (!text::IsValidUTF8(source)) return Fail("the piped JSON isn't valid UTF-8 text");
  // Over what the element before it gave, as every element writes the one secret that the argument names; whole or
  // not at all.
  std::optional<sdk::EditEnvironmentSecretInput> read = piped_;
  // After {"value": "a", "concealed": false} and then {"value": "b"}, piped_ holds the value b and
  // concealed false.
  QX_TRY(json::DecodeInto(source, read));
  piped_ = std::move(read);
  return {};
}

void SecretWriteCommand::registerInputs(cli::Command& cmd, std::string environmentUsage) {
  cmd.Flags.Add("environment", environment_, std::move(environmentUsage), {.Names = names::kEnvironment});
  cmd.Flags.Add("value", value_, "Set the secret's value.");
  cmd.Flags.Add("concealed", concealed_, "Conceal the secret's value.");
  cmd.Flags.Add("reveal", reveal_, "Show the secret's value in the output, even when concealed.");
  RegisterFormatFlag(cmd.Flags, format_);

  const auto setStdinArgument = [this](std::string_view text) -> Status {
    // Stores any text; CheckStdinArg later refuses what isn't "-", with a usage error.
    stdinArgument_ = text;
    return {};
  };
  Bind(Arg(secretName_, {.Name = "secretName"}),
       ArgValue{ArgType::kString, {.Use = "[ - ]", .Optional = true}, setStdinArgument});
}

// Broken JSON ends the reading of the pipe before Validate can speak for the "-".
void SecretWriteCommand::blameUnreadableInputOnUsage(cli::Command& cmd) const {
  // Copies the handler found in cmd.Run and then replaces it, so anything that sets cmd.Run later
  // would drop this wrapper. The lambda keeps `this`, so the command must outlive its use.
  cmd.Run = [this, run = cmd.Run](std::span<const std::string> args) -> Status {
    const Status ran = run(args);
    // A failure is reworded only when "-" was given and nothing was decoded; once piped_ is set,
    // an error passes as it is.
    if (ran || stdinArgument_ != "-" || piped_) return ran;
    // A usage error keeps its own words; others get the expected shape in front.
    if (ran.error().As<usage::UsageError>() != nullptr) return usage::UsageError(ran.error());
    return usage::Errorf("{}: {}", kExpectedObject, ran.error());
  };
}

// Goes from no argument, which is fine, to the wrong text, to no pipe, to a pipe that gave no
// object. `create A x` stops at the second test, and `create A -` without a pipe at the third.
Status SecretWriteCommand::CheckStdinArg(std::string_view what) const {
  if (!stdinArgument_) return {};
  if (*stdinArgument_ != "-") return usage::Errorf("The optional second argument must be '-'.");
  if (!deps_.IO().IsInputPiped()) {
    return usage::Errorf("Expected JSON on stdin but none was piped. Pass '-' only when piping {} from stdin.", what);
  }
  if (piped_) return {};
  return usage::Errorf("{}, but found none.", kExpectedObject);
}

sdk::EditEnvironmentSecretInput SecretWriteCommand::Details() const {
  sdk::EditEnvironmentSecretInput details = piped_.value_or(sdk::EditEnvironmentSecretInput());
  if (value_.IsSet()) details.Value = value_.Value();
  // concealed_ starts as true, so its value can't show whether the flag was given. Without this
  // test, a piped {"concealed": false} would be overwritten with true.
  if (Given("concealed")) details.Concealed = concealed_;
  return details;
}

Status SecretWriteCommand::Print(const sdk::EnvironmentsAPI& environments, sdk::EnvironmentSecret written) const {
  // Fetches the secret again to get a concealed value, under written.Name, as an edit may have
  // just renamed it.
  if (reveal_ && written.Concealed) written = QX_TRY(environments.GetSecret(environment_.Value(), written.Name, true));
  return deps_.Printer(format_.Value()).Print(SecretToPrint(written, reveal_));
}

}  // namespace qx::command
