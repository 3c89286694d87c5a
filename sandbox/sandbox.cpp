#include "sandbox/sandbox.h"

#include "base/task/pool.h"
#include "core/settings/settings.h"
#include "records/decryptedvaultitem/category.h"
#include "sandbox/service/templates.h"
#include "security/keygen/keygen.h"

namespace qx::sandbox {
namespace {

std::vector<std::string> hostNames() {
  std::vector<std::string> names = {"localhost", "sts.us-east-1.amazonaws.com", "sts.eu-west-1.amazonaws.com"};
  for (const settings::Domain& domain : settings::Domains()) names.push_back(fmt::format("*.{}", domain.Name));
  return names;
}

model::Account acme() {
  return {.UUID = NewUpperCaseID(),
          .Name = "Acme",
          .Type = "B",
          .State = "A",
          .Domain = "my",
          .AttrVersion = 1,
          .CreatedAt = time::Time::FromCivil({2024, 1, 2}),
          .Tier = {{.Name = "business", .AccountType = "B"}}};
}

PlainItem database() {
  // Labelled as the database plugins name their fields, so that `plugin init psql` takes the item as it is.
  const json::Array fields = {FieldOf("hostname", "host", "string", "db.acme.example"),
                              FieldOf("port", "port", "string", "5432"), FieldOf("username", "user", "string", "app"),
                              FieldOf("password", "password", "concealed", "db-s3cret")};
  return {.Category = std::string(category::kDatabase),
          .Overview = json::Object{{"title", "Database"}, {"ainfo", "db.acme.example"}},
          .Details = json::Object{{"sections", json::Array{SectionOf("", "", fields)}}}};
}

PlainItem website() {
  constexpr std::string_view kAddress = "https://www.acme.example";
  const json::Array fields = {FieldOf("token", "token", "concealed", "tok-s3cret"),
                              FieldOf("TOTP_code", "one-time password", "concealed", kWebsiteTOTPSecret)};
  return {.Overview = json::Object{{"title", "Website"},
                                   {"ainfo", "admin"},
                                   {"url", kAddress},
                                   {"URLs", json::Array{json::Object{{"l", "website"}, {"u", kAddress}}}},
                                   {"tags", json::Array{"web"}}},
          .Details = LoginDetails("admin", "web-s3cret", {SectionOf("api", "API", fields)})};
}

}  // namespace

Sandbox::Sandbox() : Certificate(Certificate::Generate(hostNames())), Service(Certificate), Seed(Service) {
  Service.Lock()->Account = acme();
  Service.Lock()->Templates = StandardTemplates();

  const auto keysets = *task::Map(std::array<int, 6>{}, 6, [](int) { return keygen::GenerateKeysetV1(); });
  Owner = Seed.AddUser("Ada Quill", "ada@acme.example", keysets[0]);
  Robot = Seed.AddServiceAccount("Deploy", keysets[1]);
  Service.Lock()->Users.at(Robot.UUID).ServiceAccount->CreatorUUID = Owner.UUID;
  // The recovery group comes first, as it gets a copy of the others' keysets.
  Recovery = Seed.AddGroup("Recovery", model::group_type::kRecovery, kRecoverAccounts, keysets[4]);
  Owners = Seed.AddGroup("Owners", model::group_type::kOwners, kOwnersPermissions, keysets[2]);
  Administrators =
      Seed.AddGroup("Administrators", model::group_type::kAdministrators, kAdministratorsPermissions, keysets[3]);
  TeamMembers =
      Seed.AddGroup("Team Members", model::group_type::kTeamMembers, model::kPermissionCreateVault, keysets[5]);
  for (const Accessor* group : {&Owners, &Administrators, &Recovery, &TeamMembers}) {
    Seed.Join(*group, Owner, model::membership_role::kManager);
  }

  Personal = Seed.AddVault("Personal", Owner, model::vault_type::kPersonal);
  Shared = Seed.AddVault("Shared", TeamMembers, model::vault_type::kEveryone);
  Production = Seed.AddVault("Production", Owner);
  Seed.Grant(Production, Robot, kReadWrite);

  MailID = Seed.AddLogin(Personal, "Mail", "ada", "mail-s3cret");
  DatabaseID = Seed.PutItem(Production, database());
  WebsiteID = Seed.PutItem(Production, website());
}

std::string Sandbox::AddGitHubToken() {
  const json::Array fields = {FieldOf("token", "token", "concealed", kGitHubToken)};
  return Seed.PutItem(Personal, {.Category = std::string(category::kAPICredential),
                                 .Overview = json::Object{{"title", "GitHub"}},
                                 .Details = json::Object{{"sections", json::Array{SectionOf("", "", fields)}}}});
}

Accessor Sandbox::WelcomeInvitees() {
  Accessor managers = Seed.AddProvisionManagers(Owner);
  Service.Lock()->Invitee = [this](User& user) { Seed.AcceptInvitation(user); };
  return managers;
}

}  // namespace qx::sandbox
