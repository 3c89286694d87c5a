#pragma once

#include "sandbox/seeder.h"
#include "sandbox/service/service.h"

namespace qx::sandbox {

inline constexpr std::string_view kWebsiteTOTPSecret = "JBSWY3DPEHPK3PXP";
// Shaped as the GitHub CLI's plugin expects a personal access token to be, and good for nothing.
inline constexpr std::string_view kGitHubToken = "ghp_sandboxSampleTokenNotForGitHub000001";

// A running account service with the small business account "Acme":
//
//   vault        who has it                  items
//   (personal)   Owner                       Mail (ada, "mail-s3cret")
//   Shared       Team Members
//   Production   Owner; Robot, not to manage Database (hostname, port, username "app", password "db-s3cret")
//                                            Website (admin, "web-s3cret"; section API: token "tok-s3cret", and a TOTP)
//
// Owner is Ada Quill, in all four groups. Robot is the service account "Deploy".
struct Sandbox {
  Sandbox();

  sandbox::Certificate Certificate;  // good for every host that qx talks to
  sandbox::Service Service;
  Seeder Seed;

  Member Owner;
  Member Robot;
  Accessor Owners;
  Accessor Administrators;
  Accessor Recovery;
  Accessor TeamMembers;
  local::DecryptedVault Personal;
  local::DecryptedVault Shared;
  local::DecryptedVault Production;
  std::string MailID;
  std::string DatabaseID;
  std::string WebsiteID;

  // The owner's credentials for the GitHub CLI, for its shell plugin: the API credential "GitHub" in the personal
  // vault, with kGitHubToken. Gives its ID. Not there from the start, as the plugins' tests choose among items of that
  // shape.
  std::string AddGitHubToken();

  // So that people can be taken through their administration by hand: the group "Provision Managers", led by the
  // owner, and someone behind every invitation, who accepts it as it is sent. Gives the group.
  Accessor WelcomeInvitees();
};

}  // namespace qx::sandbox
