// qx-sandbox DIRECTORY [--desktop-app] [VAULT=COUNT]...
//
// Serves the sample account until it is interrupted, or until the program that started it ends. Once it is ready,
// DIRECTORY/env holds the shell variables with which to reach it. Each VAULT=COUNT adds a vault with the logins
// "Login 0" to "Login COUNT-1".
//
// --desktop-app also serves the desktop app, with the owner's account, and turns its integration on: its socket goes
// in XDG_RUNTIME_DIR and its settings in the configuration directory, where qx looks for them. Both must lie inside
// DIRECTORY, so that a real app's are never replaced. The account then holds the owner's credentials for the GitHub
// CLI as well, to try its plugin with.
//
// The account has the group "Provision Managers", and whoever it provisions accepts the invitation at once, so that a
// new person can be taken through confirmation, suspension and deletion.
//
// The update check and the download hosts are served too, with no newer release, behind the proxy that HTTPS_PROXY
// names in DIRECTORY/env. It leads no other host anywhere.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <span>

#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/text/quote.h"
#include "base/text/strings.h"
#include "sandbox/desktop/app.h"
#include "sandbox/http/proxy.h"
#include "sandbox/sandbox.h"
#include "sandbox/update/releases.h"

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

// The directory, made absolute, if it lies inside the root.
Result<std::string> inside(std::string_view what, std::string_view directory, const std::string& root) {
  if (directory.empty()) return Fail("{} is not set", what);
  const std::string absolute = QX_TRY(path::Abs(directory));
  if (!(absolute + "/").starts_with(root + "/"))
    return Fail("{} {} is not inside {}", what, Quote(absolute), Quote(root));
  return absolute;
}

Result<std::unique_ptr<DesktopApp>> serveDesktopApp(Sandbox& sandbox, const std::string& root) {
  const std::string runtime = QX_TRY(inside("XDG_RUNTIME_DIR", os::Getenv("XDG_RUNTIME_DIR"), root));
  const std::string config = QX_TRY(inside("the configuration directory", QX_TRY(os::ConfigDir()), root));
  auto app = std::make_unique<DesktopApp>(runtime);
  app->AddAccount(sandbox.Service, sandbox.Owner);
  sandbox.AddGitHubToken();
  QX_TRY(DesktopApp::WriteSettings(config, true));
  return app;
}

Status announce(Sandbox& sandbox, const Proxy& proxy, const std::string& directory) {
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
      {"HTTPS_PROXY", proxy.URL()},
  };
  std::string script;
  for (const auto& [name, value] : variables) script += fmt::format("export {}={}\n", name, text::ShellQuote(value));
  return os::ReplaceFile(path::Join(directory, "env"), script);
}

Status serve(std::span<char*> arguments) {
  if (arguments.empty()) return Fail("usage: qx-sandbox DIRECTORY [--desktop-app] [VAULT=COUNT]...");
  const std::string root = QX_TRY(path::Abs(arguments[0]));
  std::span<char*> vaults = arguments.subspan(1);
  const bool withApp = !vaults.empty() && std::string_view(vaults.front()) == "--desktop-app";
  if (withApp) vaults = vaults.subspan(1);

  sigset_t stop;
  sigemptyset(&stop);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, signal);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  // A starter killed outright cannot stop us, so its death does; one already gone leaves us to the reaper.
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) return Fail("the program that started qx-sandbox has gone");

  Sandbox sandbox;
  sandbox.WelcomeInvitees();
  for (const char* argument : vaults) QX_TRY(addLogins(sandbox, argument));
  std::unique_ptr<DesktopApp> app;
  if (withApp) app = QX_TRY(serveDesktopApp(sandbox, root));
  Proxy proxy;
  const Releases releases(sandbox.Certificate, proxy);
  QX_TRY(announce(sandbox, proxy, root));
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
