// qx-sandbox DIRECTORY [VAULT=COUNT]...
//
// Serves the sample account until it is interrupted. Once it is ready, DIRECTORY/env holds the shell variables with
// which to reach it. Each VAULT=COUNT adds a vault with the logins "Login 0" to "Login COUNT-1".
#include <csignal>
#include <span>

#include "base/os/file.h"
#include "base/os/path.h"
#include "base/text/strings.h"
#include "sandbox/sandbox.h"

namespace qx::sandbox {
namespace {

Status addLogins(Sandbox& sandbox, std::string_view argument) {
  const text::Halves halves = text::Cut(argument, "=");
  const uint64_t count = QX_TRY(text::ParseUint(halves.After));
  const local::DecryptedVault vault = sandbox.Seed.AddVault(halves.Before, sandbox.Owner);
  for (uint64_t i = 0; i < count; ++i) {
    sandbox.Seed.AddLogin(vault, fmt::format("Login {}", i), fmt::format("user{}@acme.example", i), NewID());
  }
  return {};
}

Status announce(Sandbox& sandbox, const std::string& directory) {
  const std::string certificate = path::Join(directory, "certificate.pem");
  QX_TRY(os::WriteFile(certificate, sandbox.Certificate.PEM));

  const std::pair<std::string_view, std::string> variables[] = {
      {"SSL_CERT_FILE", certificate},
      {"SANDBOX_ADDRESS", sandbox.Service.URL()},
      {"SANDBOX_USER_ID", sandbox.Owner.UUID},
      {"SANDBOX_EMAIL", sandbox.Owner.Email},
      {"SANDBOX_PASSWORD", sandbox.Owner.Password},
      {"SANDBOX_SECRET_KEY", sandbox.Owner.SecretKey.String()},
      {"SANDBOX_SERVICE_ACCOUNT_TOKEN", sandbox.Robot.Token},
  };
  std::string script;
  for (const auto& [name, value] : variables) script += fmt::format("export {}={}\n", name, text::ShellQuote(value));
  return os::ReplaceFile(path::Join(directory, "env"), script);
}

Status serve(std::span<char*> arguments) {
  if (arguments.empty()) return Fail("usage: qx-sandbox DIRECTORY [VAULT=COUNT]...");
  sigset_t stop;
  sigemptyset(&stop);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, signal);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  Sandbox sandbox;
  for (const char* argument : arguments.subspan(1)) QX_TRY(addLogins(sandbox, argument));
  QX_TRY(announce(sandbox, QX_TRY(path::Abs(arguments[0]))));
  int received = 0;
  sigwait(&stop, &received);
  return {};
}

}  // namespace
}  // namespace qx::sandbox

int main(int argc, char** argv) {
  const qx::Status served = qx::sandbox::serve({argv + 1, argv + argc});
  if (!served) qx::Ignore(qx::os::Stderr().Print("qx-sandbox: {}\n", served.error()));
  return served ? 0 : 1;
}
