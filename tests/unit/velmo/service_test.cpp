#include <set>

#include "base/encoding/encoding.h"
#include "base/task/pool.h"
#include "base/text/strings.h"
#include "core/errors/errors.h"
#include "sandbox/sandbox.h"
#include "unit/velmo/machine.h"
#include "velmo/api/account.h"
#include "velmo/api/keysets.h"
#include "velmo/api/notifier.h"
#include "velmo/api/session.h"
#include "velmo/api/templates.h"
#include "velmo/api/trust_log.h"
#include "velmo/api/vaults.h"
#include "velmo/auth/mfa.h"
#include "velmo/auth/refreshers.h"
#include "velmo/device/device.h"
#include "velmo/endpoint/auth.h"
#include "velmo/endpoint/items.h"
#include "velmo/velmo.h"

namespace qx::auth {
namespace {

using sandbox::Fault;

constexpr char kStart[] = "POST /api/v3/auth/start";
constexpr char kExchange[] = "POST /api/v1/auth";
constexpr char kAnswer[] = "POST /api/v1/auth/mfa";
constexpr char kTouch[] = "PUT /api/v1/session/touch";

// Time stands still, so that only the number of tries can end a loop.
struct StoppedClock final : time::Clock {
  time::Time Now() override { return Start; }
  void Sleep(time::Duration duration) override { Slept += duration; }

  time::Time Start = time::Time::Now();
  time::Duration Slept{};
};

class Service : public testing::Test {
 protected:
  Result<SigninSuccess> signIn(const SigninOptions& options = {}) { return signIn(password_, options); }
  Result<SigninSuccess> signIn(const credentials::SigninCredentials& credentials, const SigninOptions& options = {}) {
    http_.ForgetRequests();
    return SigninWithCredentialsAndHeaders(credentials, device_, options);
  }
  std::shared_ptr<request::AuthSource> robot() {
    auto source = MUST(NewServiceAccountAuthSource(box_.Robot.Token));
    MUST(source->Session());
    http_.ForgetRequests();
    return source;
  }
  sandbox::User& owner() { return box_.Service.Lock()->Users.at(box_.Owner.UUID); }
  size_t count(std::string_view route) { return http_.Requests(route).size(); }
  void answer(const char* route, int status, const json::Value& body, int times = 1) {
    http_.Inject({.Route = route, .Reply = {status, json::Encode(body)}, .Times = times});
  }

  Machine machine_;
  sandbox::Sandbox box_;
  sandbox::Server& http_ = box_.Service.HTTP();
  ScopedEnv trust_{"SSL_CERT_FILE", machine_.Home.Write("service.pem", box_.Certificate.PEM)};
  model::Device device_ = MUST(device::BuildDevice()).ModelDevice;
  credentials::SigninPasswordCredentials password_ = [&] {
    credentials::SigninPasswordCredentials typed;
    static_cast<credentials::SigninCredentials&>(typed) = box_.Owner.Computed;
    typed.Password = crypto::SecretBytes(box_.Owner.Password);
    return typed;
  }();
};

TEST_F(Service, SignsInWithAPasswordAndOut) {
  EXPECT_EQ(MUST(SupportedMethodsForEmail(password_.URL, password_.Email)).at(0).Type, model::kAuthTypePasswordSK);
  const SigninSuccess signedIn = MUST(signIn());
  EXPECT_EQ(count("POST /api/v1/device"), 1);
  EXPECT_EQ(signedIn.Credentials.UserUUID, box_.Owner.UUID);
  EXPECT_EQ(signedIn.Session->AccountUUID, box_.Service.Lock()->Account.UUID);
  EXPECT_EQ(signedIn.SRPComputedX, box_.Owner.Computed.SRPComputedX);

  http_.ForgetRequests();
  const auto lazy = velmo::NewLazyAPIWithSession(signedIn.Session);
  EXPECT_EQ(count("*"), 0);
  const auto api = MUST(velmo::NewAPIWithSessionAndCache(signedIn.Session, [](api::AccountAPI& account) {
    EXPECT_THAT(MUST(account.Overview()).Vaults, SizeIs(3));
    return velmo::CacheStart();
  }));
  EXPECT_EQ(count("*"), 2);
  EXPECT_THAT(MUST(api->Keysets()).List, SizeIs(5));
  EXPECT_EQ(count("*"), 2);
  EXPECT_FALSE(MUST(api->TrustLog()));

  EXPECT_EQ(MUST(api->Account().GetInfo({"me"})).Me.value().Email, box_.Owner.Email);
  EXPECT_TRUE(MUST(api->Templates().GetAll()).TemplateWithName("Login"));
  ASSERT_OK(api->Account().UpdateProvisioningWorkspaceSettings({{{"external", "group"}}}));
  EXPECT_THAT(MUST(api->Account().GetProvisioningWorkspaceSettingsDEPRECATED()).ExternalGroupIDs,
              ElementsAre("external"));
  const std::string image = MUST(api->Account().UploadUnencryptedImage("pixels"));
  EXPECT_EQ(box_.Service.Lock()->Files.at(image).Content, "pixels");

  ASSERT_OK(api->Session().Signout());
  EXPECT_TRUE(errors::Is(api->Session().Touch(), 401));
  EXPECT_TRUE(errors::Is(lazy->Keysets(), 401));
}

TEST_F(Service, TheOverviewListsTheVaultsThatTheUserSees) {
  const local::DecryptedVault recoverable = box_.Seed.AddVault("Recoverable", box_.Robot);
  box_.Seed.Grant(recoverable, box_.Owner, 0x1);  // the right to recover alone
  box_.Seed.Grant(box_.Seed.AddVault("Through a group", box_.Robot), box_.TeamMembers, sandbox::kRead);
  box_.Seed.AddVault("Elsewhere", box_.Robot);
  const auto api = MUST(
      velmo::NewAPIWithSessionAndCache(MUST(signIn()).Session, [](api::AccountAPI&) { return velmo::CacheStart(); }));
  std::set<std::string> listed;
  for (const model::UserVaultVersions& vault : MUST(api->Account().Overview()).Vaults) listed.insert(vault.UUID);
  std::set<std::string> seen;
  for (const local::DecryptedVault& vault : MUST(api->Vaults().GetAll())) seen.insert(vault.UUID);
  EXPECT_THAT(listed, SizeIs(4));
  EXPECT_FALSE(listed.contains(recoverable.UUID));
  EXPECT_EQ(listed, seen);
}

// The service keeps the last overview it composed; it must never give it to another user, or after a change.
TEST_F(Service, AnOverviewIsComposedAgainForAnotherUserOrAfterAnyChange) {
  const auto owner = velmo::NewLazyAPIWithSession(MUST(signIn()).Session);
  const auto robot = velmo::NewLazyAPIWithAuthController(this->robot());
  const auto vaults = [](const std::shared_ptr<velmo::API>& api) {
    std::map<std::string, uint32_t> versions;
    for (const model::UserVaultVersions& vault : MUST(api->Account().Overview()).Vaults) {
      versions[vault.UUID] = vault.ContentVersion;
    }
    return versions;
  };
  const std::map<std::string, uint32_t> first = vaults(owner);
  ASSERT_THAT(first, SizeIs(3));
  EXPECT_EQ(vaults(owner), first);
  EXPECT_THAT(vaults(robot), SizeIs(1));

  const std::string production = box_.Production.UUID;
  ++box_.Service.Lock()->Vaults.at(production).Record.ContentVersion;
  EXPECT_EQ(vaults(owner).at(production), first.at(production) + 1);

  ASSERT_OK(owner->Vaults().Delete({.UUID = box_.Shared.UUID}));
  EXPECT_FALSE(vaults(owner).contains(box_.Shared.UUID));
}

TEST_F(Service, TakesTheVaultsOpenedAheadAndOpensTheRestInTheirPlaces) {
  const SigninSuccess signedIn = MUST(signIn());
  const auto lazy = velmo::NewLazyAPIWithSession(signedIn.Session);
  const model::EncryptedKeysets keysets = MUST(lazy->KeysetController().AllEncrypted());
  const std::vector<model::Vault> vaults = MUST(lazy->Vaults().GetAllEncrypted({}, {}));
  ASSERT_THAT(vaults, SizeIs(3));
  const auto names = [](const std::vector<local::DecryptedVault>& opened) {
    std::vector<std::string> all;
    for (const local::DecryptedVault& vault : opened) all.push_back(vault.Attrs.Name);
    return all;
  };
  const std::vector<std::string> inOrder = names(MUST(lazy->Vaults().Decrypt(vaults)));

  http_.ForgetRequests();
  const auto api = MUST(velmo::NewAPIWithSessionAndCache(signedIn.Session, [&](api::AccountAPI&) {
    const auto likely = [&] { return api::OpenedAhead::Likely{keysets, {vaults[1]}}; };
    return velmo::CacheStart(nullptr, std::make_unique<api::OpenedAhead>(signedIn.Session, likely));
  }));
  EXPECT_EQ(count("*"), 1);
  EXPECT_FALSE(api->KeysetController().OpenedAheadVault(vaults[0]));
  EXPECT_EQ(api->KeysetController().OpenedAheadVault(vaults[1]).value().UUID, vaults[1].UUID);
  EXPECT_EQ(names(MUST(api->Vaults().Decrypt(vaults))), inOrder);
  EXPECT_EQ(count("*"), 1);
}

TEST_F(Service, RefusesWrongCredentials) {
  auto wrong = password_;
  wrong.Password = crypto::SecretBytes("guess");
  EXPECT_TRUE(errors::Is(signIn(wrong), 401));

  wrong = password_;
  wrong.SecretKey = crypto::GenerateSecretKey("A3");
  EXPECT_TRUE(signIn(wrong).error().Is(ErrIncorrectSecretKey));
  EXPECT_EQ(count(kExchange), 0);

  wrong = password_;
  wrong.UserUUID = "ANOTHER";
  EXPECT_TRUE(FailsWith(signIn(wrong), "doesn't match original account"));

  wrong.Email = "ada";
  EXPECT_TRUE(FailsWith(signIn(wrong), "isn't an email address."));

  auto outdated = box_.Owner.Computed;
  ++outdated.SRPComputedX.Auth.Iterations;
  EXPECT_TRUE(FailsWith(signIn(outdated), "not compatible"));
}

TEST_F(Service, FollowsWhatTheLookupSays) {
  auto moved = password_;
  moved.URL = text::ReplaceFirst(moved.URL, "my.", "old.");
  answer(kStart, 200, json::Object{{"newEmail", "new@acme.example"}});
  answer(kStart, 200, json::Object{{"newDomain", "my"}});
  owner().RemovedDevices.insert(device_.UUID);
  const SigninOutputCredentials account = MUST(signIn(moved)).Credentials;
  EXPECT_EQ(account.URL, password_.URL);
  EXPECT_EQ(account.Email, "new@acme.example");
  EXPECT_THAT(owner().RemovedDevices, IsEmpty());

  answer(kStart, 200, json::Object{{"newHost", text::TrimPrefix(password_.URL, "https://")}, {"newDomain", "other"}});
  EXPECT_EQ(MUST(signIn(moved)).Credentials.URL, password_.URL);

  answer(kStart, 200, json::Object{{"accountKeyUuid", password_.SecretKey.UUID()}});
  EXPECT_TRUE(FailsWith(signIn(), "failed to signin.CreateSRPClient"));

  answer(kExchange, 200, json::Object{{"userB", "0"}});
  EXPECT_TRUE(FailsWith(signIn(), "failed to srp.SetB"));

  answer("POST /api/v1/device", 200, json::Object());
  owner().Devices.clear();
  EXPECT_TRUE(FailsWith(signIn(), "Cannot register device " + device_.Name));
  EXPECT_EQ(count(kExchange), 0);
}

TEST_F(Service, TOTPEarnsADeviceSecret) {
  owner().Factors = {.TOTPSecret = "JBSWY3DPEHPK3PXP", .Code = true};
  std::string typed;
  const SigninOptions prompt = {.TOTP = [&](uint8_t) { return typed; }};
  EXPECT_TRUE(FailsWith(signIn({.Code = [](auto...) { return "471105"; }}), "does not support multi-factor"));
  typed = "1234567";
  EXPECT_TRUE(FailsWith(signIn(prompt), "One-Time Password length. expected 6"));
  EXPECT_EQ(count(kAnswer), 0);

  typed = Shell("oathtool --totp -b JBSWY3DPEHPK3PXP").insert(3, " ");
  password_.DSecret = MUST(signIn(prompt)).Credentials.DSecret;
  EXPECT_EQ(MUST(signIn()).Credentials.DSecret, "");

  const auto refresher =
      NewCredentialsSessionRefresher(std::make_shared<credentials::SigninPasswordCredentials>(password_), device_);
  EXPECT_OK(refresher(false));
  EXPECT_TRUE(FailsWith(refresher(true), "does not support multi-factor"));

  password_.DSecret = base64::RawURLEncode(std::string(16, 'x'));
  EXPECT_TRUE(signIn().error().Is(ErrIncorrectAuthenticationCode));
  password_.DSecret = base64::RawURLEncode(std::string(15, 'x'));
  EXPECT_TRUE(FailsWith(signIn(), "raw dsecret is less than 16 bytes"));
}

TEST_F(Service, SignsInWithASentCodeOrTheDesktopAppsProof) {
  const std::string secret = base64::RawURLEncode(std::string(32, 's'));
  owner().Factors = {.Code = true, .DeviceSecrets = {{"app", secret}}};
  const auto typing = [](std::string code) { return SigninOptions{.Code = [=](auto...) { return code; }}; };
  EXPECT_TRUE(FailsWith(signIn(typing("471105 ")), "expected 6 characters"));
  EXPECT_TRUE(signIn(typing("000000")).error().Is(ErrIncorrectAuthenticationCode));
  EXPECT_NE(MUST(signIn(typing(std::string(sandbox::kSentCode)))).Credentials.DSecret, "");
  // The sign-in session's request IDs only rise, through its second factor too: a service refuses one repeated.
  std::vector<uint64_t> sent;
  std::vector<std::string> named;
  for (const sandbox::Request& request : http_.Requests()) {
    const std::vector<std::string> mac = text::Split(request.Header.Get("X-Drummalin-MAC"), "|");
    if (mac.size() != 3) continue;
    sent.push_back(MUST(text::ParseUint(mac[1])));
    named.push_back(fmt::format("{} {}", request.Target.Path, mac[1]));
  }
  EXPECT_GE(sent.size(), 3);
  EXPECT_TRUE(std::adjacent_find(sent.begin(), sent.end(), std::greater_equal<>()) == sent.end())
      << text::Join(named, ", ");

  EXPECT_OK(signIn(credentials::SystemAuthCredentials(box_.Owner.Computed, [&](std::string_view sessionID) {
    return credentials::DSecretProxyResult{"app", MUST(ComputeDSHMAC(sessionID, secret))};
  })));
  const credentials::SystemAuthCredentials locked(box_.Owner.Computed, [](auto) { return Error("locked"); });
  EXPECT_EQ(ErrorText(signIn(locked)), "cannot verify device: locked");
}

TEST_F(Service, WaitsForDuo) {
  StoppedClock clock;
  const SigninOptions options = {.Duo =
                                     [](const auto& devices) {
                                       return model::DuoDeviceMethod{devices.at(0).Device, "push"};
                                     },
                                 .Clock = &clock};
  owner().Factors = {.Duo = true, .DuoWaits = 2};
  EXPECT_NE(MUST(signIn(options)).Credentials.DSecret, "");
  EXPECT_EQ(clock.Slept, 2s);

  owner().Factors = {.Duo = true, .DuoWaits = 30};
  EXPECT_TRUE(FailsWith(signIn(options), "Duo request timed out"));
  EXPECT_EQ(count("POST /api/v1/auth/duo/check"), 30);

  owner().Factors = {.Duo = true, .DuoDenies = true};
  EXPECT_TRUE(signIn(options).error().Is(ErrLoginRequestDenied));
}

TEST(SecondFactor, AnUnusableOfferFailsBeforeAnythingIsSent) {
  const SigninOptions options = {.Duo = [](auto...) { return Error("asked"); },
                                 .Code = [](auto...) { return Error("asked"); }};
  for (const auto& [offer, message] : std::vector<std::pair<std::string, std::string>>{
           {R"({"code":{"enabled":true}})", "code info missing in auth response"},
           {R"({"duo":{"enabled":true}})", "Duo info missing in auth response"},
           {R"({"duo":{"enabled":true,"preauth":{"response":{"result":"deny","statusMessage":"No {}"}}}})", "No {}"},
           {R"({"duo":{"enabled":true,"preauth":{"response":
               {"result":"enroll","statusMessage":"Join","enrollPortalURL":"here"}}}})",
            "Join: here"},
           {R"({"mustEnable":{"enabled":true}})", "MFA Required But Not Enabled"},
           {R"({"totp":{"enabled":false}})", "MFA Type Not Supported"}}) {
    const model::VerifyAuthResponse verified = {.MFA = MUST(json::Decode<model::MFAResponse>(offer))};
    EXPECT_EQ(ErrorText(AnswerSecondFactor(verified, nullptr, credentials::SigninPasswordCredentials(), {}, options)),
              message);
  }
}

TEST_F(Service, TenRefusedRequestsCauseOneRenewalWhichTheNextProcessFinds) {
  const api::Client client(robot());
  std::vector<request::Request> calls;
  for (int index = 0; index < 10; ++index) calls.push_back(MUST(client.Bind(endpoint::Touch())));
  box_.Service.Lock()->Sessions.clear();
  ASSERT_OK(task::ForEach(10, 10, [&](size_t index) { return calls[index].DoEncrypted(); }));
  EXPECT_EQ(count(kExchange), 1);
  EXPECT_EQ(count(kTouch), 20);

  http_.ForgetRequests();
  const api::Client next(MUST(NewServiceAccountAuthSource(box_.Robot.Token)));
  ASSERT_OK(next.Send(endpoint::Touch()));
  ASSERT_EQ(count("*"), 1);
  EXPECT_THAT(http_.Requests()[0].Header.Get("QX-Throttling-Token"), StartsWith("v4.public."));

  answer(kTouch, 401, json::Object{{"reason", "mfa_required"}});
  EXPECT_TRUE(FailsWith(next.Send(endpoint::Touch()), "not supported for service accounts"));
  EXPECT_TRUE(FailsWith(NewServiceAccountAuthSource("qxs_"), "failed to session.DecodeSACredentials"));
}

TEST_F(Service, DeadlockRetriesAreBounded) {
  const auto source = robot();
  const json::Value deadlock = json::Object{{"reason", "deadlock"}};
  StoppedClock stopped;
  answer(kTouch, 500, deadlock, 2);
  EXPECT_OK(api::Client(source, stopped).SendRetryingDeadlocks(endpoint::Touch()));
  std::set<std::string> macs;
  for (const auto& request : http_.Requests()) macs.insert(request.Header.Get("X-Drummalin-MAC"));
  EXPECT_THAT(macs, SizeIs(3));

  answer(kTouch, 500, deadlock, Fault::kAlways);
  EXPECT_TRUE(FailsWith(api::Client(source, stopped).SendRetryingDeadlocks(endpoint::Touch()), "(6) exceeds max (5)"));
  EXPECT_EQ(count(kTouch), 3 + 6);

  struct : time::Clock {
    time::Time Now() override { return Current; }
    void Sleep(time::Duration) override { Current = Current + 2s; }
    time::Time Current = time::Time::Now();
  } slow;
  EXPECT_TRUE(FailsWith(api::Client(source, slow).SendRetryingDeadlocks(endpoint::Touch()), "(4) exceeds max (5)"));
}

TEST_F(Service, AReplicaThatStaysBehindIsGivenUpOn) {
  const auto source = robot();
  const std::string& vault = box_.Production.UUID;
  request::EnableReadReplica(MUST(source->Session())->AccountUUID);
  request::HandleEventualConsistencyWriteForItem(vault, {.ContentVersion = 999, .UpdatedItems = {{"item", 1}}});
  const auto read = [&](time::Clock& clock) {
    return MUST(api::Client(source, clock)
                    .Read<model::BatchVaultItemResponse>(endpoint::GetBatchFromVault(vault, {box_.DatabaseID}),
                                                         request::Freshness::ItemBatch(vault)));
  };

  StoppedClock stopped;
  EXPECT_THAT(read(stopped).Items, SizeIs(1));
  EXPECT_EQ(count("*"), 7);

  // Begun before the write was noted, so that the time limit comes before the write is forgotten.
  FakeClock running;
  const time::Time start = running.Current = running.Current - 1h;
  EXPECT_THAT(read(running).Items, SizeIs(1));
  EXPECT_GT(running.Current - start, 30s);
  EXPECT_LT(running.Current - start, 62s);
}

TEST_F(Service, ADamagedReplyIsAnError) {
  const auto api = velmo::NewLazyAPIWithAuthController(robot());
  for (const Fault::Kind kind : {Fault::kTruncate, Fault::kCorrupt, Fault::kHangUp}) {
    http_.Inject({.Does = kind, .Times = Fault::kAlways});
    const auto keysets = api->Keysets();
    EXPECT_FALSE(keysets.ok());
    EXPECT_THAT(ErrorText(keysets), Not(HasSubstr("__t")));
    http_.ClearFaults();
  }
  EXPECT_OK(api->Keysets());
}

TEST_F(Service, TheNotifierReadsAWebSocket) {
  const auto api = velmo::NewLazyAPIWithAuthController(robot());
  api::NotifierConnection connection = MUST(api->Notifier().Dial());
  box_.Service.Notify({.User = "first", .VaultChanged = true});
  box_.Service.Notify({.User = "second"});
  EXPECT_TRUE(MUST(connection.Next()).VaultChanged);
  EXPECT_EQ(MUST(connection.Next()).User, "second");

  answer("GET /notifier", 403, nullptr);
  EXPECT_TRUE(FailsWith(api->Notifier().Dial(), "failed to Dial notifier"));
}

}  // namespace
}  // namespace qx::auth
