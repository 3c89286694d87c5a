#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command/environment/environment.h"
#include "command/format_flag.h"
#include "command/names.h"
#include "peers/sdk/environments.h"
#include "terminal/output/environment.h"
#include "terminal/qxio/printer.h"

// Steps that the environment commands share. Every check fails with a usage error.
namespace qx::command {

inline constexpr ArgOptions kEnvironmentArg{.Use = "{ <environmentID> | <environmentName> | - }",
                                            .Names = names::kEnvironment};

// Signs in while the SDK core loads.
Result<sdk::EnvironmentsAPI> OpenEnvironments(Dependencies& deps);

Status CheckEnvironmentArg(const qxio::IO& io, std::string_view query);
Status CheckEnvironmentFlag(std::string_view query);

// These explain a failure of the validator of Environment names or of secret names, but for the empty name.
Error UntrimmedNameError();
Error SecretNameError(const Error& failure);

output::EnvironmentSecret SecretToPrint(const sdk::EnvironmentSecret& secret, bool reveal);

// What `secret create` and `secret edit` have in common: details from flags and from piped JSON, and a printed result.
class SecretWriteCommand : public Command {
 public:
  using Command::Command;

  Status ReadJSON(json::Reader& reader);

 protected:
  // After About is set.
  template <class Self>
  void RegisterShared(Self& self, cli::Command& cmd, std::string environmentUsage) {
    registerInputs(cmd, std::move(environmentUsage));
    // A line of text would otherwise write the same secret once a line.
    HandlePipedInput(self, Piped::kJSONWithArgs);
    blameUnreadableInputOnUsage(cmd);
  }

  // Of the optional "-". `what` names the content of the JSON.
  Status CheckStdinArg(std::string_view what) const;

  // The piped details, with those of the flags over them.
  sdk::EditEnvironmentSecretInput Details() const;

  Status Print(const sdk::EnvironmentsAPI& environments, sdk::EnvironmentSecret written) const;

  std::string secretName_;
  flag::NonEmptyString environment_;

 private:
  void registerInputs(cli::Command& cmd, std::string environmentUsage);
  void blameUnreadableInputOnUsage(cli::Command& cmd) const;

  std::optional<std::string> stdinArgument_;
  std::optional<sdk::EditEnvironmentSecretInput> piped_;
  flag::StringFlag value_;
  bool concealed_ = true;
  bool reveal_ = false;
  flag::StringChoice format_ = NewFormatFlag({qxio::kFormatCSV, qxio::kFormatDotenv});
};

}  // namespace qx::command
