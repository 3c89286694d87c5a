#include "command/root/render_error.h"

#include "base/log/log.h"
#include "base/time/time.h"
#include "command/errors.h"
#include "core/errors/errors.h"
#include "peers/trustlog/error.h"
#include "platform/cli/parse.h"
#include "secrets/search/errors.h"
#include "terminal/usage/usage.h"

namespace qx::command {
namespace {

constexpr std::string_view kOutdated =
    "This version of Torvane CLI is outdated. Run 'qx update' to get the latest version.";

// The chain is the whole failure, for what its links say of the core error.
std::string coreMessage(const Error& chain, const errors::Error& core) {
  if (errors::Is(core, errors::kDeprecated)) return fmt::format("({}) {}", core.Code, kOutdated);
  if (errors::Is(core, errors::kUnauthorized)) {
    if (const auto* refused = chain.As<errors::RefusedCredentials>()) {
      log::Debug("the service refused the credentials", {{"err", refused->Refusal}});
      return refused->Text;
    }
    log::Debug("session is no longer valid");
    return std::string(ErrNotCurrentlySignedIn.Text);
  }
  if (core.Err && core.Err->Is(search::ErrEnvironmentVault)) {
    return "this operation cannot be performed on Torvane Environments";
  }
  return core.ErrorShort();
}

Rendering renderCoreError(const Error& chain, const errors::Error& error) {
  const errors::Error& core = error.UnwrapAll();
  return {.Message = coreMessage(chain, core),
          .ExitCode = core.Type == errors::ErrorType::kUnknown ? 1 : static_cast<int>(core.Type)};
}

std::string_view trustLogMessage(std::string_view code) {
  if (code == trustlog::kCodeHTTP) return "server returned an error";
  if (code == trustlog::kCodeRetry) return "conflict could not be resolved, please try again";
  if (code == trustlog::kCodeTransport) return "something went wrong while communicating with the server";
  if (code == trustlog::kCodeVersionIncompatible) return kOutdated;
  return "an unexpected error occurred";
}

Rendering renderTrustLogError(const trustlog::Error& error) {
  log::Debug(error.Message());
  if (error.Code == trustlog::kCodeHTTP && error.HTTP) {
    const auto& [status, body, headers] = *error.HTTP;
    if (const Status reply = errors::ParseErrorResponse(status, body, headers.Get(errors::kRetryInHeader)); !reply) {
      if (const auto* core = reply.error().As<errors::Error>()) return renderCoreError(reply.error(), *core);
      return {.Message = reply.error().Message()};
    }
  }
  return {.Message = std::string(trustLogMessage(error.Code))};
}

}  // namespace

Rendering RenderError(const Error& error) {
  if (usage::IsUsageError(error) || error.Outermost<cli::FlagError>() != nullptr) {
    return {.Message = error.Message(), .ShowUsage = true};
  }
  if (const auto* core = error.Outermost<errors::Error>()) return renderCoreError(error, *core);
  // A refusal of credentials stands above the core error that it explains.
  if (const auto* refused = error.Outermost<errors::RefusedCredentials>()) {
    if (const auto* core = refused->Refusal.Outermost<errors::Error>()) return renderCoreError(error, *core);
  }
  if (const auto* trustLog = error.Outermost<trustlog::Error>()) return renderTrustLogError(*trustLog);
  if (error.Is(ErrSilent)) return {};
  return {.Message = error.Message(), .ShowUsage = error.Message().starts_with("unknown command")};
}

std::string LogLine(std::string_view message) {
  return fmt::format("{} {}{}", time::Time::Now().Format("%Y/%m/%d %H:%M:%S"), message,
                     message.ends_with('\n') ? "" : "\n");
}

}  // namespace qx::command
