#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/os/process.h"
#include "sandbox/desktop/app.h"
#include "sandbox/http/proxy.h"
#include "sandbox/sandbox.h"
#include "support/terminal.h"
#include "support/testing.h"

namespace qx::json {
// How a failed expectation shows a value.
void PrintTo(const Value& value, std::ostream* stream);
}  // namespace qx::json

namespace qx::e2e {

using Args = std::vector<std::string>;

// A checked build runs many times slower, so add kSlack to every upper limit on a command's time.
inline constexpr time::Duration kSlack = kSanitized ? 15s : 0s;

struct Outcome {
  int Code = 0;  // -1 when a signal ended it
  std::string Out;
  std::string Err;
};
std::ostream& operator<<(std::ostream& stream, const Outcome& outcome);

// EXPECT_TRUE(Failed(Qx({"read", "x"}), "invalid secret reference")): an exit code above 0, and that text on standard
// error.
::testing::AssertionResult Failed(const Outcome& outcome, std::string_view message);

// The largest resident size of any child so far. A checked build's allocator keeps freed memory aside, so there it
// says nothing and counts as none.
size_t ChildrenPeakBytes();

// Runs the real program as a user who has a home, a temporary and a runtime directory of their own, and stops the cache
// daemon afterwards. Standard output and error are pipes; standard input is one if there is input, else /dev/null.
class QxTest : public ::testing::Test {
 protected:
  QxTest();
  ~QxTest() override;

  // Started on first use, and trusted from then on.
  sandbox::Sandbox& Box();
  sandbox::Server& HTTP() { return Box().Service.HTTP(); }

  // Started on first use, with the integration turned on in its settings and the owner's account still locked.
  sandbox::DesktopApp& App();

  // Started on first use, and in HTTPS_PROXY from then on. Give the servers behind it Box().Certificate.
  sandbox::Proxy& Proxy();

  // Each makes the commands that follow run as that member, in place of any earlier one. By default that is the
  // sandbox's owner, or its service account.
  void SignIn() { SignIn(Box().Owner); }
  void SignIn(const sandbox::Member& member);
  void UseServiceAccount() { UseServiceAccount(Box().Robot.Token); }
  void UseServiceAccount(std::string token) { Env["QX_SERVICE_ACCOUNT_TOKEN"] = std::move(token); }
  void UseDesktopApp();  // as the owner

  Outcome Qx(const Args& args, std::string_view input = {});

  // Standard output; a failure ends the test. Json adds "--format json".
  std::string Ok(const Args& args, std::string_view input = {});
  json::Value Json(Args args, std::string_view input = {});

  // A bash script, with qx on its PATH and pipefail set.
  Outcome Sh(std::string_view script, std::string_view input = {});

  // For a Terminal, or os::Process. The first word is the program; "qx" is ours.
  os::Command CommandOf(Args words) const;

  // The cache daemons of this test that are alive, those still starting included.
  std::vector<pid_t> Daemons() const;
  void StopDaemon();

  // What goes before qx in a script to preload the faults of tests/preload into it.
  static std::string FaultPreload();

  TempDir Root;
  const std::string Home = Root / "home";  // also the working directory
  std::map<std::string, std::string> Env;

 private:
  Outcome run(const os::Command& command, std::string_view input);

  std::unique_ptr<sandbox::Sandbox> box_;
  std::unique_ptr<sandbox::DesktopApp> app_;
  std::unique_ptr<sandbox::Proxy> proxy_;
};

}  // namespace qx::e2e
