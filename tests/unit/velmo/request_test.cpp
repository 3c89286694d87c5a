/*
 * Drives the request pipeline against scripted replies: how a request is stamped, authenticated,
 * renewed and retried, and which replies it accepts. A test hands replies to the fixture, sends
 * through its client, then inspects the requests that the transport recorded. Known record
 * versions and noted writes carry over from one call to the next, so the rows of the large tables
 * depend on their order. The later tests open keysets and vaults through the same client, and
 * count requests and RSA decryptions to show what was reused.
 */
#include "velmo/request/request.h"

#include <fcntl.h>

#include <type_traits>

#include "base/encoding/encoding.h"
#include "base/log/log.h"
#include "base/os/file.h"
#include "base/task/pool.h"
#include "base/text/strings.h"
#include "core/errors/errors.h"
#include "records/local/vault.h"
#include "records/model/group.h"
#include "records/model/item.h"
#include "records/model/opened.h"
#include "records/model/overview.h"
#include "records/model/provisioning.h"
#include "records/model/service_account.h"
#include "records/model/session.h"
#include "security/keygen/keygen.h"
#include "state/cache/cache.h"
#include "state/daemon/backend.h"
#include "state/sessionfile/sessionfile.h"
#include "support/scripted_transport.h"
#include "unit/velmo/machine.h"
#include "velmo/api/account.h"
#include "velmo/api/events.h"
#include "velmo/api/keysets.h"
#include "velmo/auth/refreshable_source.h"
#include "velmo/auth/static_source.h"
#include "velmo/endpoint/account.h"
#include "velmo/endpoint/groups.h"
#include "velmo/endpoint/items.h"
#include "velmo/endpoint/objects.h"
#include "velmo/endpoint/people.h"
#include "velmo/endpoint/route.h"
#include "velmo/endpoint/service_accounts.h"
#include "velmo/endpoint/vaults.h"
#include "velmo/request/jitter.h"
#include "velmo/velmo.h"

namespace qx::request {
namespace {

// Serves both as the session key and as the master unlock key, so the sessions made here differ
// only in their ID, and one value opens replies and primary keysets alike.
const std::string kKey(32, 'k');

// The address has capitals, a port and a path on purpose: requests must keep the host and port but
// drop the path, and the MAC must cover the host in lower case without the port.
std::shared_ptr<model::Session> newSession(std::string id) {
  return std::make_shared<model::Session>("https://My.Example:8443/ignored/", id, crypto::SecretBytes(kKey),
                                          crypto::MUKFromRawBytes(kKey), "ACCOUNT", "USER");
}

// The session's ID goes in as the key ID, which the client compares with its current session.
// After a renewal a reply must therefore be sealed for the new ID, such as "S3", or it is refused.
http::Response sealed(std::string_view payload, std::string_view sessionID = "S0") {
  return {.StatusCode = 200,
          .Body = json::Encode(MUST(crypto::ImportRawSymmetricKey(kKey, sessionID).EncryptV1(payload)))};
}

// Lists key IDs in the order in which the keysets were opened. These are not the records' UUIDs: a
// keyset whose UUID was changed to "twin" still appears under its key ID.
std::vector<std::string> keyIDs(const api::OpenKeysets& open) {
  std::vector<std::string> ids;
  for (const auto& keyset : open.List) ids.push_back(keyset->KeyID());
  return ids;
}

http::Response refusal(int status, std::string_view reason = "") {
  return {.StatusCode = status, .Body = json::Encode(errors::Reason{std::string(reason)})};
}

// The replies that no well-behaved service would give on demand. service_test.cpp has the real conversations.
class Pipeline : public testing::Test {
 protected:
  // The default transport is shared by the whole process, so the destructor takes it out again.
  // Otherwise the next test would be answered from this one's script.
  Pipeline() { http::SetDefaultTransport(script_); }
  ~Pipeline() override { http::SetDefaultTransport(nullptr); }

  // Clears the recorded requests as well, so indexes and counts in seen_ start at the latest
  // script. The last reply is repeated for further requests: one scripted 401 answers both the
  // first send and the one after renewal.
  void reply(std::deque<Result<http::Response>> replies) {
    script_->Replies = std::move(replies);
    seen_.clear();
  }
  Request bind(endpoint::Endpoint route = endpoint::Overview()) { return MUST(client_.Bind(std::move(route))); }

  Machine machine_;
  FakeClock clock_;
  std::shared_ptr<ScriptedTransport> script_ = std::make_shared<ScriptedTransport>();
  // Refers into the transport, so it has to be declared after script_.
  std::vector<http::Request>& seen_ = script_->Seen;
  std::vector<bool> renewals_;  // whether each was to force a second factor
  // Starts with session "S0" and makes a new one for each renewal. It comes after the clock and
  // the renewal list, which it uses.
  api::Client client_{
      std::make_shared<auth::RefreshableAuthController>(newSession("S0"), "https://My.Example:8443/ignored/",
                                                        [this](bool force2FA) {
                                                          // Recorded before the name is made, so the first
                                                          // renewal yields "S1" and the third "S3".
                                                          renewals_.push_back(force2FA);
                                                          return newSession(fmt::format("S{}", renewals_.size()));
                                                        }),
      clock_};
};

TEST_F(Pipeline, StampsAndAuthenticatesWhatItSends) {
  reply({sealed("{}")});
  // The method is in lower case and the query out of order. What is sent has POST and the
  // parameters sorted by byte value, where "Z" comes before "_" and "_" before "a", with the comma
  // escaped.
  Request call = bind(endpoint::GenericEndpoint("post", MUST(url::Parse("/a%20b?user=u&Z=1&attrs=a,b")),
                                                request::Asked::Nothing("a test"), "[1]"));
  // The clock moves after Bind, and Reset follows before the send. The stamp has three decimals
  // and is rounded, not cut: 999.6 milliseconds become 1000 and carry into the next second, giving
  // 1700000001.000.
  clock_.Current = time::Time::FromUnix(1700000000, 999'600'000);
  call.Reset();
  ASSERT_OK(call.DoEncrypted({}, {{"User-Agent", "extra"}}));

  const std::string query = "Z=1&__t=1700000001.000&attrs=a%2Cb&user=u";
  EXPECT_EQ(seen_[0].URL, "https://My.Example:8443/a%20b?" + query);
  EXPECT_EQ(MUST(newSession("S0")->EncryptionKey().DecryptV1(MUST(json::Decode<crypto::JweB>(seen_[0].Body)))), "[1]");
  // A header given for one call is added to the client's own value and does not replace it.
  EXPECT_THAT(seen_[0].Header.All().at("User-Agent"), SizeIs(2));

  // The header has three parts: a scheme, a value that goes with this request, and the MAC itself.
  const auto mac = text::Split(seen_[0].Header.Get("X-Drummalin-MAC"), "|");
  // Works the MAC out with openssl, independently of the client. A key is derived by HMAC from the
  // session key and a label, then used over session, method, address, scheme and the request's own
  // value, and twelve bytes of the result are kept. The path is covered in its decoded form, "/a
  // b", though the URL carries "%20". The middle part is copied from the header, since the test
  // cannot know it beforehand.
  const std::string wanted = Shell(
      "key=$(printf 'Torvane account service request MAC key derivation label' | openssl sha256 -r -hmac " + kKey +
          ")\n"
          "openssl sha256 -binary -mac HMAC -macopt hexkey:${key% *} | head -c 12 | basenc -w0 --base64url",
      "S0|POST|my.example/a b?" + query + "|v1|" + mac.at(1));
  EXPECT_THAT(mac, ElementsAre("v1", testing::_, wanted));
}

TEST_F(Pipeline, SendsNoProofBeforeThereIsASession) {
  reply({http::Response{.StatusCode = 200}});
  ASSERT_OK(MUST(endpoint::Overview().RequestWithoutMAC("team")).DoUnencrypted());
  EXPECT_EQ(seen_[0].URL, "https://team.torvane.example/api/v2/overview");
  // A request without a body is sent as JSON null, not as an empty string.
  EXPECT_EQ(seen_[0].Body, "null");
  EXPECT_FALSE(seen_[0].Header.Has("X-Drummalin-MAC") || seen_[0].Header.Has("X-Drummalin-Session-ID"));
}

TEST_F(Pipeline, RefusesRepliesThatAreNotSealedForIt) {
  http::Response tampered = sealed("{}");
  // Puts four more base64 characters in front of the ciphertext. The text still decodes, to three
  // extra bytes, so the refusal comes from authentication and not from parsing.
  tampered.Body = text::ReplaceFirst(tampered.Body, R"("data":")", R"("data":"AAAA)");
  // Covers replies that are empty, of the wrong JSON type, unsealed, sealed for another session,
  // altered, or of a status without a usable body. When a field is repeated the last one counts,
  // which is why the message names key ID "k" and not "S0".
  for (const auto& [response, message] : std::vector<std::pair<http::Response, std::string>>{
           {{.StatusCode = 200}, "into map[string]interface{}"},
           {{.StatusCode = 200, .Body = "[]"}, "into map[string]interface{}"},
           {{.StatusCode = 200, .Body = R"({"data":1})"}, "into crypto.JweB"},
           {{.StatusCode = 200, .Body = R"({"kid":1,"uuid":"plain"})"}, "the reply holds no sealed data"},
           {{.StatusCode = 200, .Body = " { } "}, "unexpected end of JSON input"},
           {{.StatusCode = 200, .Body = R"({"x":[0,0]})"}, "the reply holds no sealed data"},
           {{.StatusCode = 200, .Body = R"({"kid":"S0","kid":"k","data":""})"}, "decrypt message with KID k using"},
           {sealed("{}", "OTHER"), "wrong Key"},
           {tampered, "authentication failed"},
           {{.StatusCode = 204}, "(204)"},
           {{.StatusCode = 429, .Header = {{"X-Rate-Limit-Retry-In", "7"}}}, "Try again in 7 seconds"}}) {
    reply({response});
    EXPECT_TRUE(FailsWith(client_.Send<json::Value>(endpoint::Overview()), message));
    // None of these refusals leads to another attempt, not even the 429 that names a waiting time.
    EXPECT_THAT(seen_, SizeIs(1));
  }
  // A caller that asks for no value gets no complaint about an unsealed body, as there is nothing
  // to decode.
  reply({http::Response{.StatusCode = 200, .Body = "{}"}});
  EXPECT_OK(client_.Send(endpoint::Overview()));
}

TEST_F(Pipeline, KeepsPrivateQueryValuesOutOfErrors) {
  reply({Error(http::ErrTimeout)});
  // The search term is replaced in the error text, while the vault's ID stays readable. The
  // timeout is wrapped and not turned into text, so callers can still recognise it.
  const Status sent = client_.Send(endpoint::NewGetUsersEndpoint({.VaultUUID = "A", .SearchTerm = "private"}));
  EXPECT_EQ(ErrorText(sent), R"(Get "/api/v2/users?search=REDACTED&vault=A": i/o timeout)");
  EXPECT_TRUE(http::IsTimeout(sent.error()));
}

TEST_F(Pipeline, RenewsOnceARequest) {
  const auto first = MUST(client_.Session());
  // Both the first send and the repeated one get this 401. The request is renewed once and then
  // gives up, so there are two requests, the second under "S1", and the old session is marked as
  // refused.
  reply({refusal(401)});
  EXPECT_TRUE(errors::Is(bind().DoEncrypted(), 401));
  ASSERT_THAT(seen_, SizeIs(2));
  EXPECT_EQ(seen_[1].Header.Get("X-Drummalin-Session-ID"), "S1");
  EXPECT_TRUE(first->AuthError());

  // The reason in this reply makes the renewal force a second factor. The next renewal is forced
  // as well, although its 401 gives no reason, which is why the list ends with two true values.
  reply({refusal(401, "mfa_required"), http::Response{.StatusCode = 200, .Body = "bytes"}});
  EXPECT_EQ(MUST(bind().DoFileDownload()), "bytes");
  // Two renewals have been made by now, so the third session is "S3" and the answer has to be
  // sealed for it. The raw upload body must still be there for the second send.
  reply({refusal(401), sealed("7", "S3")});
  int answer = 0;
  EXPECT_OK(bind(endpoint::FileUpload("raw")).DoFileUpload(&answer));
  EXPECT_EQ(answer, 7);
  EXPECT_EQ(seen_[1].Body, "raw");
  EXPECT_THAT(renewals_, ElementsAre(false, true, true));
}

// A call whose bodies are small ends within the deadline, or sooner if its context says so; a file's bytes may take
// longer.
TEST_F(Pipeline, EveryCallHasADeadlineExceptTheBytesOfAFile) {
  using testing::AllOf, testing::Gt, testing::Le, testing::Optional;
  reply({sealed("{}")});
  ASSERT_OK(bind().DoEncrypted());
  ASSERT_OK(bind().DoUnencrypted());
  Request soon = bind();
  // A caller's own shorter limit wins over the general one.
  soon.Context = task::Context().WithTimeout(1s);
  ASSERT_OK(soon.DoEncrypted());
  ASSERT_THAT(seen_, SizeIs(3));
  // Some time passes before the transport looks at the context, so the remaining time is a little
  // below the deadline. A minute of slack keeps a slow machine from failing the test.
  EXPECT_THAT(seen_[0].Context.Remaining(), Optional(AllOf(Le(http::kCallDeadline), Gt(http::kCallDeadline - 1min))));
  EXPECT_THAT(seen_[1].Context.Remaining(), Optional(AllOf(Le(http::kCallDeadline), Gt(http::kCallDeadline - 1min))));
  EXPECT_THAT(seen_[2].Context.Remaining(), Optional(Le(1s)));

  // Covers both forms of download, into a string and into a writer. Neither context may carry a
  // deadline, as a large file on a slow line would otherwise be cut off.
  reply({http::Response{.StatusCode = 200, .Body = "bytes"}});
  io::StringWriter sink;
  ASSERT_OK(bind().DoFileDownload());
  ASSERT_OK(bind().DoFileDownload(sink));
  for (const http::Request& sent : seen_) EXPECT_EQ(sent.Context.Remaining(), std::nullopt);
}

TEST_F(Pipeline, SomeSendsNeverRenew) {
  // Repeated for all four sends that follow. Four requests and an empty list of renewals show that
  // none of them was sent a second time.
  reply({refusal(401)});
  EXPECT_FALSE(bind().DoEncryptedWithHeaders({}, {}).ok());
  EXPECT_FALSE(bind().DoUnencrypted().ok());
  // A static source has no way to make another session, so its 401 goes straight to the caller.
  EXPECT_FALSE(api::Client(auth::NewStaticSessionAuthController(newSession("S0"))).Send(endpoint::Overview()).ok());
  // The error's text is only the status, and the full reply stays in the typed error for callers
  // that need the body.
  const Status logged = client_.SendLogged(endpoint::DeleteGroup("G", "entry"));
  EXPECT_EQ(ErrorText(logged), "HTTP 401");
  EXPECT_EQ(logged.error().As<HTTPSendError>()->Reply.Body, refusal(401).Body);
  EXPECT_THAT(seen_, SizeIs(4));
  EXPECT_THAT(renewals_, IsEmpty());

  http::Response created = sealed("5");
  // A 201 is taken as a success with a sealed body, just like a 200.
  created.StatusCode = 201;
  reply({created});
  EXPECT_EQ(MUST(client_.SendLogged<int>(endpoint::Overview())), 5);
}

TEST_F(Pipeline, AsksTheReplicaUnlessThisAccountWroteLately) {
  // Writes one letter per rule, in the order any, vaults, item batch, items: "y" where the replica
  // may be asked at that moment. "yyyn" thus means that only the read of single items goes to the
  // primary.
  const auto onReplica = [&](time::Duration later) {
    std::string kinds;
    for (const auto& rule : {Freshness::Any(), Freshness::Vaults(), Freshness::ItemBatch("v"), Freshness::Items("v")}) {
      kinds += rule.ShouldUseReadReplica(time::Time::Now() + later) ? 'y' : 'n';
    }
    return kinds;
  };
  // No account has replica reads yet, so this write is not noted: the answer is "nnnn" now, and
  // "yyyy" as soon as they are enabled.
  HandleEventualConsistencyWriteForVault();
  EXPECT_EQ(onReplica(0s), "nnnn");
  EnableReadReplica("ACCOUNT");
  EXPECT_EQ(onReplica(0s), "yyyy");
  // An item write turns away only the rule for single items. A batch may still ask the replica,
  // because its reply can be compared with the noted versions afterwards.
  HandleEventualConsistencyWriteForItem("v", {.ContentVersion = 8, .UpdatedItems = {{"i", 1}}});
  EXPECT_EQ(onReplica(10s), "yyyn");
  // A vault write turns away all but the first rule. It still counts after ten seconds and no
  // longer after 31.
  HandleEventualConsistencyWriteForVault();
  EXPECT_EQ(onReplica(10s), "ynnn");
  EXPECT_EQ(onReplica(31s), "yyyy");
  // Writes are noted for each account apart, so one account's writes do not hold back another's
  // reads.
  EnableReadReplica("ANOTHER");
  EXPECT_EQ(onReplica(0s), "yyyy");

  EnableReadReplica("ACCOUNT");
  const std::string directory = MUST(sessionfile::GetSessionDir());
  // One file is readable by others and the other does not parse. Both count as holding no writes,
  // so trouble with these notes sends reads to the replica and does not fail them.
  ASSERT_OK(os::Chmod(directory + "/.vault_versions", 0644));
  ASSERT_OK(os::WriteFile(directory + "/.item_versions", "garbage"));
  EXPECT_EQ(onReplica(0s), "yyyy");

  // Any file of that directory is read within the cap of a session file, and one past it counts as unreadable.
  ASSERT_OK(os::Remove(directory + "/.vault_versions"));
  HandleEventualConsistencyWriteForVault();
  // Gives the file a size of 2 GiB without writing its bytes. The 64-bit type is needed, as the
  // shift would overflow an int.
  ASSERT_OK(MUST(os::File::Open(directory + "/.vault_versions", O_WRONLY)).Truncate(int64_t{2} << 30));
  // Resident memory before the reads is the baseline. The peak afterwards may be less than 64 MiB
  // above it, which reading the whole file would far exceed.
  const int64_t before = ProcessMemory("VmRSS:");
  EXPECT_EQ(onReplica(0s), "yyyy");
  HandleEventualConsistencyWriteForVault();
  EXPECT_LT(ProcessMemory("VmHWM:") - before, 64 << 20);
  // The write noted just before must leave the file as it was, neither shortened nor replaced.
  EXPECT_EQ(MUST(os::Stat(directory + "/.vault_versions")).Size, int64_t{2} << 30);
}

TEST_F(Pipeline, ParallelWritersLoseNoEntry) {
  EnableReadReplica("ACCOUNT");
  // Each task notes version 2 for a vault of its own, and all of them go into the same file.
  // Without a lock around reading and writing it back, one task would drop another's entry.
  ASSERT_OK(task::ForEach(8, 8, [](size_t index) {
    HandleEventualConsistencyWriteForItem(std::to_string(index), {.ContentVersion = 2, .UpdatedItems = {{"i", 1}}});
    return Status();
  }));
  for (int index = 0; index < 8; ++index) {
    // Version 1 must count as outdated for every vault. A lost entry would leave nothing to
    // compare with, and the old version would pass.
    EXPECT_FALSE(Freshness::ItemBatch(std::to_string(index)).IsConsistentWithLocalData(1, time::Time::Now()));
  }
}

TEST_F(Pipeline, AFreshReplyKeepsNothingOfTheStaleOne) {
  EnableReadReplica("ACCOUNT");
  HandleEventualConsistencyWriteForItem("v", {.ContentVersion = 8, .UpdatedItems = {{"i", 1}}});
  // Version 7 is below the noted 8, so the first reply is stale and a second is asked for. That
  // one has no items field, so an item left over from the first would show if the record were not
  // emptied between the two.
  reply({sealed(R"({"contentVersion":7,"items":[{"uuid":"gone"}]})"), sealed(R"({"contentVersion":8})")});
  const time::Time start = clock_.Now();
  const auto read =
      client_.Read<model::VaultItemsResponse>(endpoint::VaultItemOverviews("v"), Freshness::ItemBatch("v"));
  EXPECT_THAT(MUST(read).Items, IsEmpty());
  // The wait is measured on the fake clock, so the test itself takes no such time. The range
  // leaves room for the random part of the wait.
  EXPECT_THAT((clock_.Now() - start) / 1ms, testing::AllOf(testing::Ge(520), testing::Le(1015)));
  EXPECT_FALSE(seen_[0].Header.Has(kRetryReasonHeader));
  EXPECT_EQ(seen_[1].Header.Get(kRetryReasonHeader), "inconsistent-read");
  // Read through the replica, the repeated request still asks for eventual consistency. Only the
  // retry reason sets it apart from the first.
  EXPECT_EQ(seen_[1].Header.Get(kDataConsistencyHeader), "eventual");
}

TEST_F(Pipeline, AReplyIsTakenOnlyWhenItIsWhatWasAskedForAtAKnownVersionOrLater) {
  using namespace endpoint;
  // Makes versions known without any reply having shown them: attribute version 2 and content
  // version 5 for "w", content version 7 for "y". A vault not named here, such as "unknown", is
  // held to nothing yet and may answer with version 1.
  NoteOverview({.Vaults = {{.UUID = "w", .AttrVersion = 2, .ContentVersion = 5}, {.UUID = "y", .ContentVersion = 7}}});
  // A created user has to come back with the email and key ID sent. A reply that leaves out the
  // key ID is accepted, but one that leaves out the email is refused.
  model::ProvisionedUserRequest provision;
  provision.User.Email = "a@b.example";
  provision.User.AccountKeyUUID = "K1";
  // Here the caller chooses the new user's UUID, so the reply has to repeat it. IDs are compared
  // without regard to case, so "s" answers for "S".
  model::CreateServiceAccountRequest account;
  account.UserRegistration.UUID = "S";
  account.UserRegistration.AccountKeyUUID = "K2";
  // The rows run in order and share what is known. Vault "w" stays at 5 until a change is answered
  // with 6, and the listings after that are judged against 6. A row moved elsewhere may need other
  // numbers.
  const struct {
    // Carries what its reply must show, so a row needs no other description of the check.
    Endpoint Route;
    const char* Reply;
    // Need only be part of the error's text.
    const char* Failure;  // empty for none
  } cases[] = {
      {VaultItem("w", "i"), R"({"contentVersion":5,"item":{"uuid":"I"}})", ""},
      {VaultItem("w", "i"), R"({"contentVersion":9,"item":{"uuid":"j"}})",
       R"(the service answered the request for item "i" with item "j")"},
      {VaultItem("w", "i"), R"({"contentVersion":4,"item":{"uuid":"i"}})",
       R"(the service answered with an older version of item "i": its vault content version is 4, where 5 is known)"},
      {VaultItem("unknown", "i"), R"({"contentVersion":1,"item":{"uuid":"i"}})", ""},
      {GetVault("w"), R"({"uuid":"w","contentVersion":5,"attrVersion":1})", "its attribute version is 1, where 2"},
      {GetVault("w"), R"({"uuid":"v","contentVersion":5,"attrVersion":2})", R"(for vault "w" with vault "v")"},
      {ListVaults({}, {}), R"([{"uuid":"w","contentVersion":5,"attrVersion":2},{"uuid":"x"}])", ""},
      {ListVaults({}, {}), R"([{"uuid":"x"},{"uuid":"w","contentVersion":4,"attrVersion":2}])",
       R"(older version of vault "w": its content version is 4, where 5 is known)"},
      {GetGroup("g"), R"({"uuid":"h"})", R"(for group "g" with group "h")"},
      {NewGetUserEndpoint("u"), R"({"uuid":"v"})", R"(for user "u" with user "v")"},
      {GetBatchFromVault("w", {"i", "j"}), R"({"contentVersion":5,"items":[{"uuid":"j"},null,{"uuid":"i"}]})", ""},
      {GetBatchFromVault("w", {"i", "j"}), R"({"contentVersion":5,"items":[{"uuid":"j"},{"uuid":"I"}]})",
       "could not find items: i in batch vault item response for vault w"},
      {GetBatchFromVault("w", {"i", "j"}), R"({"contentVersion":4,"items":[{"uuid":"i"},{"uuid":"j"}]})",
       R"(older version of items "i", "j": its vault content version is 4, where 5 is known)"},
      {VaultItemOverviews("w"), R"({"contentVersion":5})", ""},
      {VaultItemOverviews("w"), R"({"contentVersion":4,"items":[{"uuid":"i"}]})",
       R"(older version of the items of vault "w": its content version is 4, where 5 is known)"},
      {VaultContentUpdates("w", 3), R"({"contentVersion":4})", R"(older version of the items of vault "w")"},
      {UpdateVaultItems("w", 5, {{.UUID = "i"}}), R"({"contentVersion":6,"updatedItems":{"i":3}})", ""},
      {UpdateVaultItems("w", 5, {{.UUID = "i"}}), R"({"contentVersion":5,"failedItems":{"i":101}})", ""},
      {UpdateVaultItems("w", 5, {{.UUID = "i"}}), R"({"contentVersion":5,"updatedItems":{"i":3}})",
       "the service answered the change of item \"i\" with vault content version 5, where the change was based on 5 "
       "(the request may have taken effect)"},
      // A reply that does not name every item written, or names others, such as another vault's, leaves the write in
      // doubt and notes no version: the listing after them is not held to theirs.
      {UpdateVaultItems("w", 5, {{.UUID = "i"}}), R"({"contentVersion":9})",
       R"(the change of item "i" in vault "w" with a reply that names not every item written (the request may have )"
       R"(taken effect))"},
      {UpdateVaultItems("w", 5, {{.UUID = "i"}, {.UUID = "j"}}), R"({"contentVersion":5,"failedItems":{"i":101}})",
       R"(the change of items "i", "j" in vault "w" with a reply that names not every item written)"},
      {UpdateVaultItems("w", 5, {{.UUID = "i"}}), R"({"contentVersion":99,"updatedItems":{"k":3}})",
       R"(the change of item "i" in vault "w" with a reply that names item "k" (the request may have taken effect))"},
      {UpdateVaultItems("w", 5, {{.UUID = "i"}}),
       R"({"contentVersion":99,"updatedItems":{"i":3},"failedItems":{"k":1}})", R"(with a reply that names item "k")"},
      // Sent against an older version than one seen, a write is answered with a version newer than that one.
      {UpdateVaultItems("y", 5, {{.UUID = "i"}}), R"({"contentVersion":7,"updatedItems":{"i":2}})",
       R"(the change of item "i" with vault content version 7, where 7 is known (the request may have taken effect))"},
      {UpdateVaultItems("y", 5, {{.UUID = "i"}}), R"({"contentVersion":7,"failedItems":{"i":101}})", ""},
      {UpdateVaultItems("y", 5, {{.UUID = "i"}}), R"({"contentVersion":8,"updatedItems":{"i":2}})", ""},
      {VaultItemOverviews("w"), R"({"contentVersion":6})", ""},
      {UpdateVaultItems("w", 6, {{.UUID = "i"}, {.UUID = "j"}}),
       R"({"contentVersion":7,"updatedItems":{"I":3},"failedItems":{"j":101}})", ""},
      {CreateUserProvision(provision), R"({"uuid":"N","email":"A@b.example","accountKeyUuid":"k1"})", ""},
      {CreateUserProvision(provision), R"({"uuid":"N","email":"a@b.example"})", ""},
      {CreateUserProvision(provision), R"({"uuid":"N","email":"a@b.example","accountKeyUuid":"K0"})",
       R"(the service answered the creation of the user whose accountKeyUuid is "K1" with a user whose )"
       R"(accountKeyUuid is "K0" (the request may have taken effect))"},
      {CreateUserProvision(provision), R"({"uuid":"N","accountKeyUuid":"K1"})",
       R"(the user whose email is "a@b.example" with a user whose email is "" (the request may have taken effect))"},
      {CreateServiceAccount(account), R"({"uuid":"s"})", ""},
      {CreateServiceAccount(account), R"({"uuid":"T"})",
       R"(for user "S" with user "T" (the request may have taken effect))"},
      {CreateServiceAccount(account), R"({"uuid":"S","accountKeyUuid":"k2"})", ""},
      {CreateServiceAccount(account), R"({"uuid":"S","accountKeyUuid":"K1"})",
       R"(the creation of the user whose accountKeyUuid is "K2" with a user whose accountKeyUuid is "K1" (the request )"
       R"(may have taken effect))"},
      // A listing by address, type or state lists only people whom it names; a group's names nothing of the group.
      {NewGetUsersEndpoint({.Emails = {"a@b.example"}}), R"({"users":[{"uuid":"U","email":"A@B.example"}]})", ""},
      {NewGetUsersEndpoint({.Emails = {"a@b.example"}}), R"({"users":[{"uuid":"V","email":"c@b.example"}]})",
       R"(the service answered the request for users whose email is "a@b.example" with a user whose email is )"
       R"("c@b.example")"},
      {NewGetUsersEndpoint({.Emails = {"a@b.example"}}), R"({"users":[{"uuid":"V"}]})",
       R"(with a user whose email is "")"},
      {NewGetUsersEndpoint({.Types = {"M", "G"}, .States = {"P", "4"}}),
       R"({"users":[{"uuid":"U","type":"g","state":"4"},{"uuid":"V","type":"M"}]})", ""},
      {NewGetUsersEndpoint({.Types = {"M", "G"}, .States = {"P", "4"}}),
       R"({"users":[{"uuid":"U","type":"M","state":"P"},{"uuid":"V","type":"M","state":"A"}]})",
       R"(the service answered the request for users whose state is "P" or "4" with a user whose state is "A")"},
      {NewGetUsersEndpoint({.GroupUUID = "g"}), R"({"users":[{"uuid":"U","type":"R"}]})", ""},
      // A type and a state may be the same letter: each is held to the values asked for under its own name.
      {NewGetUsersEndpoint({.Types = {"R"}, .States = {"S"}}), R"({"users":[{"uuid":"U","type":"S","state":"S"}]})",
       R"(the service answered the request for users whose type is "R" with a user whose type is "S")"},
      {NewGetUsersEndpoint({.Types = {"R"}, .States = {"S"}}), R"({"users":[{"uuid":"U","state":"S"}]})", ""},
  };
  for (const auto& c : cases) {
    reply({sealed(c.Reply)});
    Request call = bind(c.Route);
    // Takes the record by value, so each branch below starts from an empty one of its own type.
    // Only the chosen branch sends anything.
    const auto fail = [&](auto record) { return call.DoEncrypted(&record); };
    const std::string_view path = c.Route.URL.Path;
    // A listing of items and a change of them both have "/items" in their path, so the method has
    // to tell them apart.
    const bool listing = c.Route.Method == HttpMethod::kGet && text::Contains(path, "/items");
    // Picks the record type by the path. The batch is tested before the listing, because its path
    // fits both tests. Creations of users and service accounts match no test and end in the last
    // branch.
    const Status read = text::Contains(path, "/items/batch") ? fail(model::BatchVaultItemResponse())
                        : listing                            ? fail(model::VaultItemsResponse())
                        : path.ends_with("/items")           ? fail(model::UpdateVaultItemsResponse())
                        : text::Contains(path, "/item/")     ? fail(model::VaultItemResponse())
                        : path.ends_with("/vaults")          ? fail(std::vector<model::Vault>())
                        : path.ends_with("/users")           ? fail(GetUsersResponse())
                        : text::Contains(path, "/vault/")    ? fail(model::Vault())
                        : text::Contains(path, "/group/")    ? fail(model::Group())
                                                             : fail(model::User());
    if (*c.Failure == 0) {
      EXPECT_OK(read) << c.Reply;
    } else {
      EXPECT_TRUE(FailsWith(read, c.Failure)) << c.Reply;
    }
  }

  // A replica that lags is asked again; one that stays behind is no answer. Nor is an older reply after a write here.
  // The writes above raised what is known of vault "w"; this one is known only by an overview.
  NoteOverview({.Vaults = {{.UUID = "r", .ContentVersion = 5}}});
  EnableReadReplica("ACCOUNT");
  const std::string older = R"({"contentVersion":4,"item":{"uuid":"i"}})";
  // The first version is below the 5 from the overview and the second equals it, so one retry is
  // enough. An equal version is acceptable; only a lower one is not.
  reply({sealed(older), sealed(R"({"contentVersion":5,"item":{"uuid":"i"}})")});
  EXPECT_OK(client_.Read<model::VaultItemResponse>(VaultItem("r", "i"), Freshness::Items("r")));
  EXPECT_EQ(seen_.at(1).Header.Get(kRetryReasonHeader), "inconsistent-read");
  // Eight stale replies are scripted and six or seven are used, so the read stops by its own limit
  // and then reports the old version as an error.
  reply(std::deque<Result<http::Response>>(8, sealed(older)));
  EXPECT_TRUE(FailsWith(client_.Read<model::VaultItemResponse>(VaultItem("r", "i"), Freshness::Items("r")),
                        "an older version"));
  EXPECT_THAT(seen_.size(), testing::AllOf(testing::Ge(6), testing::Le(7)));
  EnableReadReplica("");
  // Replica reads are off here. The change answers with 6, which becomes known at once, so the
  // read at 5 is refused although the overview named only 5.
  reply({sealed(R"({"contentVersion":6,"updatedItems":{"i":2}})"),
         sealed(R"({"contentVersion":5,"item":{"uuid":"i"}})")});
  model::UpdateVaultItemsResponse written;
  ASSERT_OK(bind(UpdateVaultItems("r", 5, {{.UUID = "i"}})).DoEncrypted(&written));
  model::VaultItemResponse record;
  EXPECT_TRUE(FailsWith(bind(VaultItem("r", "i")).DoEncrypted(&record), "where 6 is known"));

  // With replica reads, one item is held to the writes that other processes noted in the files too, which no record
  // here showed; a batch and a listing are not (seenContentVersion).
  NoteOverview({.Vaults = {{.UUID = "q", .ContentVersion = 5}}});
  EnableReadReplica("ACCOUNT");
  HandleEventualConsistencyWriteForItem("q", {.ContentVersion = 9, .UpdatedItems = {{"i", 2}}});
  // Version 7 is above the 5 of the overview but below the 9 noted in the files, so the refusal
  // can only come from the files.
  reply({sealed(R"({"contentVersion":7,"item":{"uuid":"i"}})")});
  EXPECT_TRUE(FailsWith(bind(VaultItem("q", "i")).DoEncrypted(&record), "its vault content version is 7, where 9"));
  // The same version passes for a listing, which is held to the 5 and not to the 9.
  reply({sealed(R"({"contentVersion":7})")});
  model::VaultItemsResponse listing;
  EXPECT_OK(bind(VaultItemOverviews("q")).DoEncrypted(&listing));
  EnableReadReplica("");
}

// Without an overview, each record is held to the highest version of its vault that any record before it showed.
TEST_F(Pipeline, WithoutAnOverviewARecordIsHeldToWhatTheProcessHasSeen) {
  using namespace endpoint;
  // Each step rests on those before it. The vault's record makes 7 known, so an item at 6 is
  // refused. The item at 8 with the wrong ID is refused too and raises nothing, which the batch
  // accepted at 7 proves. The right item at 8 does raise it, and the same batch at 7 then fails.
  const struct {
    Endpoint Route;
    const char* Reply;
    // Part of the text that the error has to contain.
    const char* Failure;  // empty for none
  } steps[] = {
      {GetVault("unseen"), R"({"uuid":"unseen","contentVersion":7,"attrVersion":2})", ""},
      {VaultItem("unseen", "i"), R"({"contentVersion":6,"item":{"uuid":"i"}})",
       R"(older version of item "i": its vault content version is 6, where 7 is known)"},
      {VaultItem("unseen", "i"), R"({"contentVersion":8,"item":{"uuid":"j"}})", R"(for item "i" with item "j")"},
      {GetBatchFromVault("unseen", {"i"}), R"({"contentVersion":7,"items":[{"uuid":"i"}]})", ""},
      {VaultItem("unseen", "i"), R"({"contentVersion":8,"item":{"uuid":"i"}})", ""},
      {VaultItemOverviews("unseen"), R"({"contentVersion":7})", "its content version is 7, where 8 is known"},
      {VaultItemOverviews("unseen"), R"({"contentVersion":8})", ""},
      {GetBatchFromVault("unseen", {"i"}), R"({"contentVersion":7,"items":[{"uuid":"i"}]})",
       R"(older version of item "i": its vault content version is 7, where 8 is known)"},
      {UpdateVaultItems("unseen", 8, {{.UUID = "i"}}), R"({"contentVersion":9,"updatedItems":{"i":3}})", ""},
      {VaultItemOverviews("unseen"), R"({"contentVersion":8})", "its content version is 8, where 9 is known"},
      // An item listing names no vault: without items that the vault's key seals, a higher version raises nothing.
      {VaultItemOverviews("unseen"), R"({"contentVersion":20})", ""},
      {VaultItemOverviews("unseen"), R"({"contentVersion":9})", ""},
      // A write whose every item was refused shows an older version, which lowers nothing.
      {UpdateVaultItems("unseen", 9, {{.UUID = "i"}}), R"({"contentVersion":5,"failedItems":{"i":101}})", ""},
      {GetBatchFromVault("unseen", {"i"}), R"({"contentVersion":8,"items":[{"uuid":"i"}]})", "where 9 is known"},
      {ListVaults({}, {}), R"([{"uuid":"unseen","contentVersion":9,"attrVersion":1}])",
       R"(older version of vault "unseen": its attribute version is 1, where 2 is known)"},
  };
  for (const auto& step : steps) {
    reply({sealed(step.Reply)});
    Request call = bind(step.Route);
    const auto read = [&](auto record) { return call.DoEncrypted(&record); };
    const std::string_view path = step.Route.URL.Path;
    // All listings here are overviews, so the path alone tells them from a change of items, and
    // the method need not be looked at.
    const Status status = text::Contains(path, "/items/batch")       ? read(model::BatchVaultItemResponse())
                          : text::Contains(path, "/items/overviews") ? read(model::VaultItemsResponse())
                          : path.ends_with("/items")                 ? read(model::UpdateVaultItemsResponse())
                          : text::Contains(path, "/item/")           ? read(model::VaultItemResponse())
                          : path.ends_with("/vaults")                ? read(std::vector<model::Vault>())
                                                                     : read(model::Vault());
    if (*step.Failure == 0) {
      EXPECT_OK(status) << step.Reply;
    } else {
      EXPECT_TRUE(FailsWith(status, step.Failure)) << step.Reply;
    }
  }
}

// A token is found by name through its service account's tokens' version, which only the account's own record shows: a
// record of it at a lower one is refused, a person's record of it lowers nothing, and a change of a token reads the
// account's record back.
TEST_F(Pipeline, AServiceAccountsRecordIsHeldToItsTokensVersionToo) {
  using namespace endpoint;
  // Sends one scripted reply through the same route and returns only the status. The record is
  // made anew in each call, so what carries over is the noted version, not the record.
  const auto account = [&](const char* text) {
    reply({sealed(text)});
    model::ServiceAccountUser record;
    return bind(FindServiceAccount("tokens-sa", {})).DoEncrypted(&record);
  };
  EXPECT_OK(account(R"({"uuid":"tokens-sa","attrVersion":1,"tokensVersion":3})"));
  EXPECT_TRUE(FailsWith(account(R"({"uuid":"tokens-sa","attrVersion":1,"tokensVersion":2})"),
                        R"(older version of user "tokens-sa": its tokens version is 2, where 3 is known)"));
  // The person's record raises the attribute version to 2 and has no tokens version at all. Its
  // absence must not count as a zero that would replace the known 3.
  reply({sealed(R"({"uuid":"tokens-sa","attrVersion":2})")});
  model::User person;
  EXPECT_OK(bind(NewGetUserEndpoint("tokens-sa")).DoEncrypted(&person));
  // The attribute version is now up to date, so the tokens version alone causes the refusal.
  EXPECT_TRUE(FailsWith(account(R"({"uuid":"tokens-sa","attrVersion":2,"tokensVersion":2})"), "where 3 is known"));
  EXPECT_OK(account(R"({"uuid":"tokens-sa","attrVersion":2,"tokensVersion":3})"));
  for (const Endpoint& change :
       {UpdateServiceAccountTokenName("tokens-sa", "t", "x"), RevokeServiceAccountToken("tokens-sa", "t")}) {
    // Both routes must state exactly one change, marked as one of tokens and naming the account,
    // not the token, as the record to read back.
    ASSERT_EQ(change.Asks.Changes.size(), 1U);
    EXPECT_TRUE(change.Asks.Changes[0].Tokens);
    EXPECT_EQ(change.Asks.Changes[0].UUIDs, std::vector<std::string>{"tokens-sa"});
  }
}

// A call that says nothing of what its reply must show does not compile: an Asked comes only from its factories, an
// Endpoint only with one, and a route becomes an Endpoint only through Asks.
static_assert(!std::is_default_constructible_v<request::Asked>);
static_assert(!std::is_default_constructible_v<endpoint::Endpoint>);
static_assert(!std::is_convertible_v<endpoint::Route, endpoint::Endpoint>);

TEST_F(Pipeline, Routes) {
  using namespace endpoint;
  // Compares method, address and body as one string. In a query a space becomes "+" and the comma
  // of a list is escaped, while in a path a space becomes "%20" and the comma between IDs stays as
  // it is. A slash inside an ID is escaped in the path, so it cannot add a segment. An empty log
  // entry still sends an empty object.
  for (const auto& [route, wanted] : std::vector<std::pair<Endpoint, std::string>>{
           {AccountInfo(), "GET /api/v3/account"},
           {AccountInfo({"tier", "me"}), "GET /api/v3/account?attrs=tier%2Cme"},
           {NewGetUsersEndpoint({}), "GET /api/v2/users"},
           {NewGetUsersEndpoint({.States = {"A", "B"}, .SearchTerm = "a b", .Limit = 25}),
            "GET /api/v2/users?limit=25&search=a+b&states=A%2CB"},
           {NewGetUserPubKeysEndpoint({}), "GET /api/v2/user/pubkeys?uuids="},
           {ListVaults({.UserUUID = "U"}), "GET /api/v1/vaults?user=U"},
           {GetObjectDataAccessPreflight("t", "scope:some", "A"),
            "GET /api/v1/objects/t/access/preflight/scope:some?accessoruuid=A"},
           {GetObjectDataAccessPreflight("t", "scope:all", "A"), "GET /api/v1/objects/t/access/preflight/scope:all"},
           {NewBeginUserRecoveryEndpoint({"A", "B/"}), "PUT /api/v1/recover/begin/A,B%2F"},
           {DeleteGroup("G", ""), "DELETE /api/v2/group/G{}"},
           {FileDownloadV2("{}", "a/b?c#d", "% \n"), "GET /api/v2/file/%7B%7D/a%2Fb%3Fc%23d/%25%20%0A"}}) {
    EXPECT_EQ(fmt::format("{} {}{}", String(route.Method), route.URL.String(), route.Body.value_or("")), wanted);
  }
  // The log entry sits beside the group's own fields in one object, not around them.
  const json::Value group = MUST(json::Parse(*CreateGroup({.UUID = "G"}, "entry").Body));
  EXPECT_EQ(group["uuid"].String() + group["trustLogEntry"].String(), "Gentry");
  // IDs made of dots would change which path is asked for. They are refused while binding, before
  // there is a request to send.
  for (const char* id : {".", "..", "../../v2/overview"}) {
    EXPECT_TRUE(FailsWith(client_.Bind(FileDownloadV1(id)), "invalid request path"));
  }

  // The generic endpoint writes its complaint to standard output, so capturing starts before
  // either call. The single line expected at the end also shows that "patch" printed nothing.
  testing::internal::CaptureStdout();
  const request::Asked mine = request::Asked::Nothing("a path of the caller's own");
  EXPECT_EQ(GenericEndpoint("patch", {}, mine).Method, HttpMethod::kPatch);
  // An unsupported method falls back to GET after the message and is not an error.
  EXPECT_EQ(GenericEndpoint("OPTIONS", {}, mine).Method, HttpMethod::kGet);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unsupported method argument.\n");
}

TEST(Jitter, ReachesBothEndsOfItsRange) {
  // Stands for the largest draw: of n outcomes, counted from zero, it gives n - 1.
  const auto highest = [](int outcomes) { return outcomes - 1; };
  // A maximum of zero means the default of 250 milliseconds and not an absence of waiting. The
  // extra parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ((Jitter{.MaxMilliseconds = 0, .Random = highest}.Duration()), 250ms);
  // Reaching 1000 takes 1001 outcomes, since zero is one of them. Asking for only 1000 would stop
  // at 999.
  EXPECT_EQ((Jitter{.MaxMilliseconds = 1000, .Random = highest}.Duration()), 1000ms);
  EXPECT_EQ((Jitter{.MaxMilliseconds = 1000, .Random = [](int) { return 0; }}.Duration()), 0ms);
  // Uses the real random source, with a range so small that 200 draws would very likely show a
  // value outside it.
  for (int draw = 0; draw < 200; ++draw) {
    const time::Duration wait = Jitter{.MaxMilliseconds = 2}.Duration();
    EXPECT_TRUE(wait >= 0ms && wait <= 2ms) << wait.count();
  }
}

TEST_F(Pipeline, AccountResources) {
  const auto api = velmo::NewLazyAPIWithAuthController(client_.Auth());
  // The actor may come as an embedded record or as a bare ID. Both end in the same field, and the
  // embedded record is dropped once its ID is taken.
  reply({sealed(R"([{"actor":{"uuid":"A"}},{"actorUuid":"B"}])"), sealed("{}")});
  const auto events = MUST(api->Events().GetEvents(0, "older"));
  EXPECT_EQ(events.at(0).ActorUUID + events.at(1).ActorUUID, "AB");
  EXPECT_FALSE(events[0].Actor);

  // The second scripted reply is an empty object, which gives no team group and no error.
  EXPECT_FALSE(MUST(api->Account().GetTeamGroup()));
  EXPECT_TRUE(seen_.back().Header.Has(kDataConsistencyHeader));
  ASSERT_OK(api->Account().GetProvisioningAccountDetails({"prov-details", "prov-memberships"}));
  // The request for provisioning details goes out without the consistency header that the one
  // before it had.
  EXPECT_FALSE(seen_.back().Header.Has(kDataConsistencyHeader));
}

// Keysets by the names that a test gives them. Key pairs are slow to make, so they all share one.
class NamedKeysets {
 public:
  // Copies the shared keys and changes only the names. A child is matched to its parent by ID, so
  // the UUID and both key IDs have to agree. Since the key material is the same under each name, a
  // test that needs a different key has to generate one.
  crypto::KeysetV1 Named(std::string id) const {
    crypto::KeysetV1 keyset = keys_;
    keyset.UUID = keyset.SymKey.KID = keyset.EncryptionKeyPair.KID = std::move(id);
    return keyset;
  }
  // Gives the keyset as the service would store it, encrypted by the keyset named as its parent.
  // The parent need not be in any list, which is how the tests make orphans.
  crypto::EncryptedKeysetV1 Stored(std::string id, std::string parent) const {
    return MUST(Named(std::move(id)).EncryptSelf(Named(std::move(parent))));
  }
  // "me", opened by the master unlock key.
  crypto::EncryptedKeysetV1 Primary() const { return MUST(Named("me").EncryptSelf(crypto::MUKFromRawBytes(kKey))); }

 private:
  const crypto::KeysetV1 keys_ = MUST(keygen::GenerateKeysetV1());
};

TEST_F(Pipeline, KeysetsOpenInAnyOrderAndReloadForAnUnknownID) {
  const NamedKeysets keysets;
  crypto::EncryptedKeysetV1 mislabelled = keysets.Stored("inner", "me");
  // The record now names another UUID than the keyset inside it. It opens all the same: four of
  // the five records do, and only the orphan is left out.
  mislabelled.UUID = "outer";
  model::EncryptedKeysets list = {.Keysets = {keysets.Stored("grandchild", "child"), keysets.Stored("child", "me"),
                                              keysets.Stored("orphan", "unknown"), mislabelled, keysets.Primary()}};
  reply({sealed(json::Encode(list))});

  api::KeysetController controller(client_);
  // Four callers ask at the same moment and have to share one fetch, so there is one request and
  // not four.
  ASSERT_OK(task::ForEach(4, 4, [&](size_t) -> Status {
    QX_TRY(controller.All());
    return {};
  }));
  EXPECT_THAT(seen_, SizeIs(1));
  const api::OpenKeysets open = MUST(controller.All());
  EXPECT_EQ(open.Active->UUID, "me");
  ASSERT_THAT(open.List, SizeIs(4));
  // Its record comes first in the list, but its parent opens only later in the same pass, so it
  // waits for the next one and ends up last.
  EXPECT_EQ(open.List.back()->UUID, "grandchild");

  // Changes the active keyset that is already held. No request follows, and the next lookup shows
  // the new pair.
  controller.SetActiveSigningKeyPair(MUST(crypto::ECDSAPrivateKey::Generate("new")));
  EXPECT_EQ(MUST(controller.ActiveKeyset())->SigningKeyPair->KID, "new");

  list.Keysets.push_back(keysets.Stored("late", "me"));
  // An unknown ID makes the controller load the keysets again. The first reload fails and is
  // reported, but the keysets opened before must survive it.
  reply({refusal(500), sealed(json::Encode(list))});
  EXPECT_FALSE(controller.KeysetWithKID("late").ok());
  EXPECT_TRUE(MUST(controller.KeysetWithKID("child")));
  EXPECT_TRUE(MUST(controller.KeysetWithKID("late")));
  // An ID that stays unknown after a reload gives a null result, not an error. The three requests
  // are the failed reload, the one that brought "late", and this one; "child" was answered without
  // any.
  EXPECT_FALSE(MUST(controller.KeysetWithKID("orphan")));
  EXPECT_THAT(seen_, SizeIs(3));
}

TEST_F(Pipeline, KeysetsOpenedSideBySideKeepTheOrderAndTheFirstErrorOfOneByOne) {
  const NamedKeysets keysets;
  const crypto::EncryptedKeyset primary = keysets.Primary();
  const crypto::MUK muk = crypto::MUKFromRawBytes(kKey);

  // "b" opens in the pass that opens its parent, and the second "a" is left out as the first is open.
  const model::EncryptedKeysets chain = {.Keysets = {keysets.Stored("a", "me"), keysets.Stored("b", "a"),
                                                     keysets.Stored("c", "me"), keysets.Stored("a", "me"), primary}};
  // The result follows the list, with the primary keyset moved to the front because it opens the
  // others. This order must not depend on which decryption finishes first.
  EXPECT_THAT(keyIDs(MUST(api::DecryptKeysets(muk, chain))), ElementsAre("me", "a", "b", "c"));

  crypto::EncryptedKeysetV1 broken = keysets.Stored("x", "me");
  // Has a known parent but no encrypted key, so it fails only when it is opened.
  broken.EncSymKey.reset();
  // Has nothing that tells which key encrypted it, so it fails earlier, while its parent is looked
  // up.
  const crypto::EncryptedKeyset unreadable = crypto::EncryptedKeysetV2{.UUID = "v2"};
  // Adds the primary keyset last, so the records under test keep their places and their parent can
  // be opened.
  const auto first = [&](std::vector<crypto::EncryptedKeyset> records) {
    records.push_back(primary);
    return api::DecryptKeysets(muk, {.Keysets = std::move(records)});
  };
  // The two faults appear at different stages, yet the one earlier in the list is reported.
  // Swapping the records, as below, swaps the error.
  EXPECT_EQ(ErrorText(first({broken, keysets.Stored("c", "me"), unreadable})), "missing encrypted message");
  EXPECT_TRUE(FailsWith(first({unreadable, keysets.Stored("c", "me"), broken}),
                        "failed to GetEncryptedBy for encrypted keyset v2"));
}

TEST_F(Pipeline, AnAwaitedKeysetOpensFirstOnTheCallersThreadAndWhatWaitsForItFollowsAtOnce) {
  const NamedKeysets keysets;
  const model::EncryptedKeysets list = {.Keysets = {keysets.Stored("a", "me"), keysets.Stored("b", "me"),
                                                    keysets.Stored("c", "me"), keysets.Stored("d", "me"),
                                                    keysets.Primary()}};
  std::mutex mutex;
  std::vector<std::string> events;
  std::optional<std::thread::id> ranOn;
  // Work is asked for again as keysets open, so this flag makes sure the callback is handed out
  // only once.
  bool given = false;
  api::AlongsideKeysets alongside;
  alongside.Awaits = [](std::string_view id) { return id == "c"; };
  // Gets the keysets open so far. An empty result means that nothing can start yet, as long as "c"
  // is not among them.
  alongside.Work = [&](const crypto::Keysets& open) {
    const std::lock_guard lock(mutex);
    events.push_back(fmt::format("{} open", open.size()));
    if (given || !crypto::KeysetWithKID(open, "c")) return api::Alongside();
    given = true;
    // The callback takes the same mutex, which is not recursive. It is returned and not called
    // here, so that the outer lock is released before it runs.
    return api::Alongside{[&] {
      const std::lock_guard inner(mutex);
      events.push_back("after c");
      ranOn = std::this_thread::get_id();
    }};
  };
  // Opening "c" before the others does not change its place in the result.
  EXPECT_THAT(keyIDs(MUST(api::DecryptKeysets(crypto::MUKFromRawBytes(kKey), list, alongside))),
              ElementsAre("me", "a", "b", "c", "d"));
  EXPECT_TRUE(ranOn == std::this_thread::get_id());
  // Asked again as each keyset of the first pass opens, the work ran before the next pass began.
  EXPECT_THAT(events, Contains("after c"));
  // The count includes the primary keyset, so "5 open" stands for the moment when the whole list
  // is done.
  EXPECT_LT(std::ranges::find(events, "after c"), std::ranges::find(events, "5 open"));
}

TEST_F(Pipeline, KeysetsAndVaultsOpenedAheadCountOnlyForTheRecordsAndSessionThatALoadHas) {
  const NamedKeysets keysets;
  const crypto::EncryptedKeyset primary = keysets.Primary();
  const model::EncryptedKeysets current = {.Keysets = {keysets.Stored("child", "me"), primary}};
  const model::EncryptedKeysets stale = {.Keysets = {primary}};
  const auto session = MUST(client_.Session());
  // Has the same ID and session key and differs only in the master unlock key, so a comparison by
  // session ID alone would wrongly accept it.
  const auto otherKey =
      std::make_shared<model::Session>(session->RawURL, session->UUID, session->RawKey,
                                       crypto::MUKFromRawBytes(std::string(32, 'o')), "ACCOUNT", "USER");

  // Makes a vault whose key is encrypted to the named keyset. The combined access is copied from
  // its single entry before the vault is encrypted.
  const auto vaultOf = [&](std::string_view name, std::string keyset) {
    const auto key = std::make_shared<crypto::KeysetV1>(keysets.Named(std::move(keyset)));
    local::DecryptedVault vault =
        MUST(local::NewVault(name, "U", {local::NewVaultAccessDescriptor("user", "USER", 0x20, key)}));
    vault.CombinedAccess = vault.Access[0];
    return MUST(vault.Encrypt());
  };
  // The last is opened by a keyset that only a second fetch of the keysets might bring, so it is left to the load.
  const model::Vault shared = vaultOf("Shared", "child");
  // The same vault and the same encrypted content, only with a higher attribute version. What was
  // opened ahead for the older record must not be handed out for it.
  const model::Vault changed = [&] {
    model::Vault vault = shared;
    ++vault.AttrVersion;
    return vault;
  }();
  const std::vector<model::Vault> vaults = {vaultOf("Private", "me"), shared, vaultOf("Foreign", "stranger")};

  // The keysets as loaded, and the names of the vaults among `vaults` and `changed` that were opened ahead.
  const auto load = [&](std::shared_ptr<model::Session> of, std::optional<model::EncryptedKeysets> likely,
                        const model::EncryptedKeysets& fetched) {
    reply({sealed(json::Encode(fetched))});
    api::KeysetController controller(client_);
    controller.UseAhead(std::make_unique<api::OpenedAhead>(of, [&] {
      return api::OpenedAhead::Likely{likely, vaults};
    }));
    std::vector<std::string> ids = keyIDs(MUST(controller.All()));
    // Adds the names after the key IDs, so one list shows both. The changed vault is asked for
    // last and would appear as a second "Shared".
    for (const model::Vault& vault : {vaults[0], vaults[1], vaults[2], changed}) {
      if (const auto opened = controller.OpenedAheadVault(vault)) ids.push_back(opened->Attrs.Name);
    }
    return ids;
  };
  EXPECT_THAT(load(session, current, current), ElementsAre("me", "child", "Private", "Shared"));
  // The guess lacks a keyset that the fetch brings. All that was opened ahead is then dropped,
  // even "Private", which the unchanged primary keyset could open.
  EXPECT_THAT(load(session, stale, current), ElementsAre("me", "child"));
  // The keysets load as usual with the client's own session; only the work done ahead for the
  // other one is lost.
  EXPECT_THAT(load(otherKey, current, current), ElementsAre("me", "child"));
  EXPECT_THAT(load(session, std::nullopt, current), ElementsAre("me", "child"));
  // Counts the last load only, as each script clears the record: opening ahead makes no request of
  // its own.
  EXPECT_THAT(seen_, SizeIs(1));

  // A second keyset of the active one's ID hides it from lookups, which then fetch the keysets again.
  crypto::EncryptedKeysetV1 twin = keysets.Stored("me", "child");
  // Changes the record's UUID but not its key ID, so the list has two different records under the
  // key ID "me".
  twin.UUID = "twin";
  model::EncryptedKeysets twins = current;
  // Goes in front, but its parent is "child", so it opens one pass later. That gives the key IDs
  // "me", "child", "me". "Private" needs the ID that is now ambiguous and drops out, while
  // "Shared" still opens by "child".
  twins.Keysets.insert(twins.Keysets.begin(), twin);
  EXPECT_THAT(load(session, twins, twins), ElementsAre("me", "child", "me", "Shared"));
}

// A vault whose key is encrypted to that keyset, with its combined access, as the cache keeps vaults.
model::Vault vaultFor(const NamedKeysets& keysets, std::string_view name, std::string keyset) {
  const auto key = std::make_shared<crypto::KeysetV1>(keysets.Named(std::move(keyset)));
  local::DecryptedVault vault =
      MUST(local::NewVault(name, "U", {local::NewVaultAccessDescriptor("user", "USER", 0x20, key)}));
  vault.CombinedAccess = vault.Access[0];
  return MUST(vault.Encrypt());
}

// How many RSA decryptions the work makes.
size_t rsaDecryptions(const std::function<void()>& work) {
  io::StringWriter lines;
  log::SetOutput(&lines);
  log::SetLevel(log::Level::kDebug);
  work();
  log::SetLevel(log::Level::kOff);
  log::SetOutput(nullptr);
  return text::Count(lines.Text(), "RSA decryption");
}

TEST_F(Pipeline, ACopyOfWhatKeysetsAndVaultsOpenedToOpensOnlyForItsSessionAndItsVeryRecords) {
  const NamedKeysets keysets;
  const crypto::MUK muk = crypto::MUKFromRawBytes(kKey);
  const model::EncryptedKeysets current = {.Version = 3, .Keysets = {keysets.Stored("child", "me"), keysets.Primary()}};
  const model::Vault vault = vaultFor(keysets, "Shared", "child");
  // Stands for the exact keyset records, and each vault copy is bound to it. A vault copy thus
  // ends with the keysets it was opened by, even when the vault itself is unchanged.
  const std::string records = api::Sealer::RecordsOf(current);
  const std::shared_ptr<model::Session> session = newSession("S0");
  const api::Sealer sealer = *api::Sealer::Of(*session);

  // Collect what each RSA decryption gave while the records are opened. Grew then tells that there
  // is something new to keep.
  crypto::Openings keysetsOpened, vaultOpened;
  const api::OpenKeysets open = MUST(api::DecryptKeysets(muk, current, {}, &keysetsOpened));
  const auto lookup = [&](std::string_view kid) { return crypto::KeysetWithKID(open.List, kid); };
  const local::DecryptedVault opened = MUST(local::DecryptVault(lookup, vault, &vaultOpened));
  EXPECT_TRUE(keysetsOpened.Grew() && vaultOpened.Grew());
  const model::OpenedCopy keysetsCopy = MUST(sealer.Seal(current, keysetsOpened));
  const model::OpenedCopy vaultCopy = MUST(sealer.Seal(vault, records, vaultOpened));

  // Nothing of what they hold is in the clear.
  const crypto::KeysetV1 child = keysets.Named("child");
  for (const std::string& bytes : {json::Encode(keysetsCopy), json::Encode(vaultCopy)}) {
    // Looks for the vault's key and the child's symmetric key as raw bytes and in two base64
    // forms, so a key left unsealed in any of these would be found.
    for (const std::string_view key : {opened.Key.Key.View(), child.SymKey.Key.View()}) {
      EXPECT_THAT(bytes, Not(HasSubstr(key)));
      EXPECT_THAT(bytes, Not(HasSubstr(base64::RawURLEncode(key))));
      EXPECT_THAT(bytes, Not(HasSubstr(base64::Encode(key))));
    }
  }

  // Taken whole, they open the same records with no RSA decryption.
  std::optional<crypto::Openings> heldKeysets = sealer.Open(keysetsCopy, current);
  std::optional<crypto::Openings> heldVault = sealer.Open(vaultCopy, vault, records);
  ASSERT_TRUE(heldKeysets && heldVault);
  EXPECT_EQ(rsaDecryptions([&] {
              const api::OpenKeysets again = MUST(api::DecryptKeysets(muk, current, {}, &*heldKeysets));
              const auto lookupAgain = [&](std::string_view kid) { return crypto::KeysetWithKID(again.List, kid); };
              EXPECT_EQ(MUST(local::DecryptVault(lookupAgain, vault, &*heldVault)).Key.Key, opened.Key.Key);
            }),
            0);
  // Everything was found in the copies, so there is nothing new that would have to be sealed and
  // stored again.
  EXPECT_FALSE(heldKeysets->Grew() || heldVault->Grew());

  // Every other session, record, version or keyset is a miss.
  const auto otherSession = [&](std::string id, std::string key, std::string mukBytes) {
    return *api::Sealer::Of(model::Session(session->RawURL, std::move(id), crypto::SecretBytes(key),
                                           crypto::MUKFromRawBytes(mukBytes), "ACCOUNT", "USER"));
  };
  for (const api::Sealer& other : {otherSession("S1", kKey, kKey), otherSession("S0", std::string(32, 'o'), kKey),
                                   otherSession("S0", kKey, std::string(32, 'o'))}) {
    EXPECT_FALSE(other.Open(keysetsCopy, current));
    EXPECT_FALSE(other.Open(vaultCopy, vault, records));
  }
  // Without a master unlock key no sealer can be made at all.
  EXPECT_FALSE(
      api::Sealer::Of(model::Session(session->RawURL, "S0", crypto::SecretBytes(kKey), std::nullopt, "A", "U")));

  model::EncryptedKeysets newer = current;
  // Only the version differs here, while the list below keeps its version and gains a record.
  // Either difference is a miss, so neither check can stand in for the other.
  ++newer.Version;
  model::EncryptedKeysets changed = current;
  changed.Keysets.insert(changed.Keysets.begin(), keysets.Stored("late", "me"));
  EXPECT_FALSE(sealer.Open(keysetsCopy, newer));
  EXPECT_FALSE(sealer.Open(keysetsCopy, changed));
  EXPECT_FALSE(sealer.Open(vaultCopy, vault, api::Sealer::RecordsOf(changed)));

  const model::Vault other = vaultFor(keysets, "Other", "child");
  model::Vault edited = vault;
  // Keeps the vault's ID and raises its content version, where the other record is a different
  // vault altogether.
  ++edited.ContentVersion;
  for (const model::Vault& record : {other, edited}) EXPECT_FALSE(sealer.Open(vaultCopy, record, records));
  EXPECT_FALSE(sealer.Open(keysetsCopy, vault, records));

  // Nor does a copy relabelled for another record, version or vault open: its seal covers what it names.
  const auto relabelled = [&](model::OpenedCopy copy, const model::OpenedCopy& as) {
    copy.UUID = as.UUID;
    copy.Version = as.Version;
    copy.AttrVersion = as.AttrVersion;
    copy.AccessVersion = as.AccessVersion;
    copy.Records = as.Records;
    return copy;
  };
  for (const model::Vault& record : {other, edited}) {
    // An empty set of openings is enough here, since only the labels of this copy are used.
    const model::OpenedCopy as = MUST(sealer.Seal(record, records, crypto::Openings()));
    EXPECT_FALSE(sealer.Open(relabelled(vaultCopy, as), record, records));
  }
  EXPECT_FALSE(sealer.Open(relabelled(keysetsCopy, MUST(sealer.Seal(newer, crypto::Openings()))), newer));
  model::OpenedCopy damaged = vaultCopy;
  // One changed bit has to spoil the whole copy.
  damaged.Sealed.back() ^= 1;
  EXPECT_FALSE(sealer.Open(damaged, vault, records));

  // The gate takes a vault's copy only as the vault asked for.
  EXPECT_OK(request::Admit(vaultCopy, request::Asked::Object(vault.UUID, vault.UUID).FromCache()));
  EXPECT_TRUE(FailsWith(request::Admit(vaultCopy, request::Asked::Object(other.UUID, other.UUID).FromCache()),
                        "the service answered the request for vault"));
}

TEST_F(Pipeline, AnOpeningCountsOnlyForTheKeyAndMessageThatGaveIt) {
  const NamedKeysets keysets;
  const crypto::KeysetV1 a = keysets.Named("a");
  // A lookup that went by the key ID alone would confuse the two.
  crypto::KeysetV1 twin = MUST(keygen::GenerateKeysetV1());  // the same ID, another key pair
  twin.UUID = twin.EncryptionKeyPair.KID = "a";
  const crypto::JweB message = MUST(a.EncryptionKeyPair.EncryptV1("secret"));
  crypto::Openings openings;
  // The wrapped keyset decrypts as usual and writes the result into the openings on the way.
  EXPECT_EQ(MUST(crypto::Remembering(a, openings).DecryptV1(message)), "secret");
  EXPECT_TRUE(openings.Grew());
  EXPECT_TRUE(openings.Find(*crypto::Openings::EntryOf(a, message)));
  // The same text, but encrypted anew and so a different message. An opening is tied to the
  // message as sent and not to its content.
  const crypto::JweB otherMessage = MUST(a.EncryptionKeyPair.EncryptV1("secret"));
  const crypto::KeysetV1 b = keysets.Named("b");
  // The type is spelled out in the first pair so that the other two can be plain braces.
  for (const auto& [key, sent] : {std::pair<const crypto::KeysetV1*, const crypto::JweB*>(&twin, &message),
                                  {&b, &message},
                                  {&a, &otherMessage}}) {
    EXPECT_FALSE(openings.Find(*crypto::Openings::EntryOf(*key, *sent)));
  }
  // A symmetric message costs no RSA decryption, and is not kept.
  EXPECT_FALSE(crypto::Openings::EntryOf(a, MUST(a.SymKey.EncryptV1("plain"))));

  // What comes out of a packed form does not count as new, so a load that only reuses it has
  // nothing to store again.
  crypto::Openings unpacked = MUST(crypto::Openings::Unpack(openings.Pack()));
  EXPECT_FALSE(unpacked.Grew());
  EXPECT_EQ(rsaDecryptions([&] { EXPECT_EQ(MUST(crypto::Remembering(a, unpacked).DecryptV1(message)), "secret"); }), 0);
  // The length is given because the bytes contain zeros, which would end a plain C string early.
  // Such bytes have to give an error and not a partly filled set.
  EXPECT_TRUE(FailsWith(crypto::Openings::Unpack(std::string_view("\x05\0\0\0ab", 6)), ""));
}

// The daemon's store, in memory.
class StoreBackend final : public daemon::Backend {
 public:
  using Store = std::map<std::string, std::string, std::less<>>;
  // The map is shared and not owned, so it outlasts each cache built on it, as a daemon outlasts a
  // command.
  explicit StoreBackend(std::shared_ptr<Store> store) : store_(std::move(store)) {}

  Result<std::string> Get(std::string_view key) override {
    // A missing key gives an empty string and not an error, so a miss looks the same as an empty
    // entry.
    const auto found = store_->find(key);
    return found == store_->end() ? std::string() : found->second;
  }
  Status Set(std::string_view key, std::string_view data) override {
    (*store_)[std::string(key)] = data;
    return {};
  }
  Result<bool> Remove(std::string_view key) override { return store_->erase(std::string(key)) > 0; }
  // Keeps nothing alive. With the two methods below, this leaves the map changed only by Set and
  // Remove.
  Result<bool> KeepAll(const std::vector<std::string>&) override { return false; }
  Result<std::string> Known() override { return std::string(); }
  Status Raise(std::string_view) override { return {}; }

 private:
  std::shared_ptr<Store> store_;
};

TEST_F(Pipeline, ALoadKeepsWhatItsRSADecryptionsOpenedToAndTheNextTakesItWhileItsRecordsAreCurrent) {
  const NamedKeysets keysets;
  model::EncryptedKeysets stored = {.Version = 1, .Keysets = {keysets.Stored("child", "me"), keysets.Primary()}};
  model::Vault vault = vaultFor(keysets, "Shared", "child");
  std::string name = "Shared";
  const auto store = std::make_shared<StoreBackend::Store>();
  // The overview must carry the same versions as the record, because kept copies are judged by
  // them. The combined access is read without a check, so the vault has to have one.
  const auto versionsOf = [](const model::Vault& of) {
    return model::UserVaultVersions{.UUID = of.UUID,
                                    .VaultType = "U",
                                    .AttrVersion = of.AttrVersion,
                                    .ContentVersion = of.ContentVersion,
                                    .AccessVersion = of.CombinedAccess->AccessVersion};
  };
  // A command's opening of the keysets and the vault, against a daemon that holds both records.
  const auto command = [&] {
    // Everything but the store is made anew for each command, so whatever the second one reuses
    // must have come through the store. Vault, keysets and name are captured by reference, so
    // changes made between commands are seen.
    auto overview = std::make_shared<model::AccountOverview>();
    overview->KeysetVersion = static_cast<uint32_t>(stored.Version);
    overview->Vaults = {versionsOf(vault)};
    const auto cache = std::make_shared<cache::Cache>(std::make_unique<StoreBackend>(store), overview, "USER");
    // Files the keyset records in the cache beforehand, which is why the whole test makes no
    // request.
    cache->SetEncryptedKeysets(stored);
    api::KeysetController controller(client_, cache);
    return rsaDecryptions([&] {
      ASSERT_OK(controller.All());
      const local::KeysetLookup lookup = [&](std::string_view kid) { return controller.KeysetWithKID(kid); };
      EXPECT_EQ(MUST(controller.OpenVault(vault, lookup)).Attrs.Name, name);
    });
  };
  // One decryption for "child" and one for the vault's key. The primary keyset is opened by the
  // master unlock key and needs none.
  EXPECT_EQ(command(), 2);
  EXPECT_EQ(command(), 0);
  EXPECT_THAT(seen_, IsEmpty());

  // A vault of a newer version, and then keysets of a newer one, open with RSA again, once.
  ++vault.ContentVersion;
  // Only the vault's copy is outdated, so the keysets are still taken from theirs.
  EXPECT_EQ(command(), 1);
  EXPECT_EQ(command(), 0);
  stored.Keysets.insert(stored.Keysets.begin(), keysets.Stored("late", "me"));
  ++stored.Version;
  // Three decryptions: "child", "late" and the vault's key. The vault did not change, but its copy
  // is bound to the earlier keyset records and falls with them.
  EXPECT_EQ(command(), 3);
  EXPECT_EQ(command(), 0);

  // An older copy filed again is judged by the versions it names, and a vault's copy filed under another vault is
  // refused by the gate.
  const std::string vaultKey = fmt::format("/USER/vaults/{}/opened", vault.UUID);
  // Taken as a string, since the commands below overwrite this entry in the store.
  const std::string current = store->at(vaultKey);
  model::OpenedCopy older = MUST(json::Decode<model::OpenedCopy>(current));
  // The sealed bytes stay as they were, so the lower version named outside them is what makes the
  // copy a miss.
  --older.Version;
  (*store)[vaultKey] = json::Encode(older);
  // The vault is opened with RSA once more, while the keysets still come from their own copy.
  EXPECT_EQ(command(), 1);
  const model::Vault other = vaultFor(keysets, "Other", "child");
  (*store)[fmt::format("/USER/vaults/{}/opened", other.UUID)] = current;
  vault = other;
  name = "Other";
  // The copy filed under the wrong vault costs one decryption and does not fail the command. The
  // last line shows that it was then replaced by a copy that fits.
  EXPECT_EQ(command(), 1);
  EXPECT_EQ(command(), 0);
}

}  // namespace
}  // namespace qx::request
