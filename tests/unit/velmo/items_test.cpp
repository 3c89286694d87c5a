/*
 * Drives the item and vault API against a scripted service held in memory, and checks both what
 * the caller gets back and what was sent. The fixture installs a fake HTTP transport that opens
 * each request body with the session key, records it by path, and seals the scripted payload in
 * return. Tests set their routes first, call the API, then read the recorded bodies to count and
 * inspect requests. For the cache, a string map plays the part of the daemon: replacing the API
 * object over that same map imitates a new process, and tests plant or damage entries there
 * between restarts.
 */
#include "velmo/api/items.h"

#include "base/encoding/encoding.h"
#include "base/log/log.h"
#include "base/task/event.h"
#include "base/text/strings.h"
#include "core/errors/errors.h"
#include "records/model/keysets.h"
#include "records/model/overview.h"
#include "records/model/session.h"
#include "security/keygen/keygen.h"
#include "state/cache/cache.h"
#include "unit/velmo/machine.h"
#include "velmo/api/client.h"
#include "velmo/api/vaults.h"
#include "velmo/auth/static_source.h"
#include "velmo/endpoint/account.h"
#include "velmo/velmo.h"

namespace qx::api {
namespace {

// The session key and the MUK are both made from these 32 bytes, so the fake service can open what
// the API seals and the API can open what the service sends.
const std::string kKey(32, 'k');
constexpr std::string_view kUsage = "/api/v3/user/itemusage";

// Answers by path, and 404 otherwise. Bodies are opened and sealed here.
class FakeService final : public http::Transport {
 public:
  using Reply = std::variant<std::string, int, Error>;  // a payload, a status or a failure to connect
  using Handler = std::function<Reply(const json::Value& body)>;

  // A second call for the same path replaces the handler, which is how a test changes the
  // service's mind halfway through. The path is matched whole, without host or query.
  void On(std::string_view path, Handler handler) { routes_[std::string(path)] = std::move(handler); }
  void Answer(std::string_view path, Reply reply) {
    On(path, [reply](const json::Value&) { return reply; });
  }

  // Returns a copy taken under the lock, since usage reports arrive while the test goes on. A path
  // that was never asked for gives an empty list, so the size of the result is the number of
  // requests.
  std::vector<json::Value> Bodies(std::string_view path) {
    const std::lock_guard lock(mutex_);
    return bodies_[std::string(path)];
  }

  Result<http::Response> RoundTrip(const http::Request& request) override {
    const std::string path = MUST(url::Parse(request.URL)).Path;
    // A request without a body is still recorded, as a default value, so that reads can be counted
    // the same way as writes.
    json::Value body;
    if (!request.Body.empty())
      body = MUST(json::Parse(MUST(key_.DecryptV1(MUST(json::Decode<crypto::JweB>(request.Body))))));
    {
      // The lock ends with this block, before the handler runs. A handler may block, as the one
      // for the silent usage route does, and Bodies must stay usable meanwhile.
      const std::lock_guard lock(mutex_);
      bodies_[path].push_back(body);
    }
    const Reply reply = routes_.contains(path) ? routes_.at(path)(body) : 404;
    if (const auto* error = std::get_if<Error>(&reply)) return *error;
    // A bare status carries an unsealed "{}", while a payload goes out with 200 and sealed under
    // the session key. An Error never becomes a response at all.
    if (const int* status = std::get_if<int>(&reply)) return http::Response{.StatusCode = *status, .Body = "{}"};
    return http::Response{.StatusCode = 200, .Body = json::Encode(MUST(key_.EncryptV1(std::get<std::string>(reply))))};
  }

 private:
  const crypto::SymmetricKey key_ = crypto::ImportRawSymmetricKey(kKey, "SESSION");
  std::map<std::string, Handler> routes_;
  std::mutex mutex_;
  std::map<std::string, std::vector<json::Value>> bodies_;
};

// Stands for the daemon, whose entries outlive each cache.
class MapBackend final : public daemon::Backend {
 public:
  // Keeps a reference, so the map must outlive the backend and every cache that owns it.
  explicit MapBackend(std::map<std::string, std::string>& entries) : entries_(entries) {}
  // A missing key reads as an empty string and not as an error. The lookup also leaves an empty
  // entry behind, which matters to a test that asks whether the key is present.
  Result<std::string> Get(std::string_view key) override { return entries_[std::string(key)]; }
  Status Set(std::string_view key, std::string_view data) override {
    entries_[std::string(key)] = data;
    return {};
  }
  Result<bool> Remove(std::string_view key) override { return entries_.erase(std::string(key)) != 0; }
  Result<bool> KeepAll(const std::vector<std::string>&) override { return false; }
  Result<std::string> Known() override { return std::string(); }
  Status Raise(std::string_view) override { return {}; }

 private:
  std::map<std::string, std::string>& entries_;
};

// Holds one account with one vault, "Work", and the routes that nearly every test needs. Members
// are built in the order they are declared, so session_ must come before api_, and cached_ is
// declared before api_ so that it is destroyed after it.
class Items : public testing::Test {
 protected:
  // The members, api_ among them, are already built when this body installs the transport, so the
  // API's requests must start after this point. The account's keyset is served sealed under the
  // session's MUK; it is the same keyset that newVault grants access to, which lets the API open
  // the vaults.
  Items() {
    http::SetDefaultTransport(service_);
    service_->Answer(endpoint::Overview().URL.Path, R"({"supportsItemUsage":true})");
    service_->Answer(endpoint::AccountKeysets().URL.Path,
                     json::Encode(model::EncryptedKeysets{.Keysets = {MUST(keyset()->EncryptSelf(*session_->MUK))}}));
    service_->Answer(kUsage, "{}");
  }
  // Usage reports run in the background and go through the default transport, so they are given
  // time to end before it is taken away.
  ~Items() override {
    api_->Items().WaitForPendingItemUsageReports(10s);
    http::SetDefaultTransport(nullptr);
  }

  // Made once and shared by every vault and by the account's keysets answer. With a keyset per
  // call, the served keys would not open the vaults.
  static std::shared_ptr<crypto::KeysetV1> keyset() {
    static const auto made = std::make_shared<crypto::KeysetV1>(MUST(keygen::GenerateKeysetV1()));
    return made;
  }

  // Every call makes a vault with a key of its own, so items sealed by one do not open with
  // another, even under the same name. Tests pass 0x2 as the acl for a vault whose items the API
  // must refuse to read.
  static local::DecryptedVault newVault(std::string_view name, uint64_t acl = 0x20) {
    auto vault = MUST(local::NewVault(name, "U", {local::NewVaultAccessDescriptor("user", "USER", acl, keyset())}));
    vault.CombinedAccess = vault.Access[0];
    return vault;
  }

  ItemAPI::Item newNote(std::string title) {
    auto item = MUST(local::NewDecryptedVaultItem(vault_.UUID, category::kSecureNote, {.NotesPlain = "the secret"}));
    item.SetTitle(std::move(title));
    item.Trashed = "N";
    return item;
  }

  // The title is the UUID too, so a test can tell from either one which item came back. The
  // argument is copied into the title before it is moved into the item.
  model::VaultItem sealedNote(std::string uuid) {
    auto item = newNote(uuid);
    item.UUID = std::move(uuid);
    return MUST(vault_.EncryptVaultItem(item));
  }

  // A later process: it shares the cached entries, and sees the vault at that version.
  void restartWithCache(uint32_t contentVersion) {
    // This content version is what the account claims for the vault. A cached entry is judged
    // against it, so passing a higher number than the stored one makes the entry outdated.
    const model::AccountOverview overview{
        .Vaults = {{.UUID = vault_.UUID, .AttrVersion = 1, .ContentVersion = contentVersion, .AccessVersion = 1}}};
    auto cache = std::make_shared<cache::Cache>(std::make_unique<MapBackend>(cached_),
                                                std::make_shared<model::AccountOverview>(overview), "USER");
    // The new API starts over with a new cache object, while whatever was written to cached_
    // remains. Until a test calls this, api_ is the fixture's first one, which is not given
    // cached_.
    api_ = std::make_shared<velmo::API>(Client(auth::NewStaticSessionAuthController(session_)), cache, nullptr);
  }

  // For example, "v3" and "/items/batch" give /api/v3/vault/UUID/items/batch, and an empty rest
  // names the vault's own record.
  std::string path(std::string_view version, std::string_view rest) const {
    return fmt::format("/api/{}/vault/{}{}", version, vault_.UUID, rest);
  }

  Machine machine_;
  std::map<std::string, std::string> cached_;
  std::shared_ptr<FakeService> service_ = std::make_shared<FakeService>();
  std::shared_ptr<model::Session> session_ = std::make_shared<model::Session>(
      "https://my.example", "SESSION", crypto::SecretBytes(kKey), crypto::MUKFromRawBytes(kKey), "ACCOUNT", "USER");
  std::shared_ptr<velmo::API> api_ = velmo::NewLazyAPIWithSession(session_);
  local::DecryptedVault vault_ = newVault("Work");
};

TEST_F(Items, AreFetchedAndReportedFiftyAtATime) {
  const std::string batch = path("v3", "/items/batch");
  service_->On(batch, [&](const json::Value& body) {
    // The reply starts with an empty slot, which must be passed over: 120 items are expected
    // below, not 121.
    model::BatchVaultItemResponse reply{.Items = {std::nullopt}};
    for (const json::Value& uuid : body["itemUuids"].Elements()) {
      // Items whose name starts with "gone" are left out of the reply without any error status, so
      // the API has to notice by itself what is missing.
      if (!uuid.String().starts_with("gone")) reply.Items.push_back(sealedNote(uuid.String()));
    }
    return json::Encode(reply);
  });
  std::vector<std::string> uuids;
  for (int n = 0; n < 120; ++n) uuids.push_back(std::to_string(n));

  ItemAPI& items = api_->Items();
  EXPECT_TRUE(FailsWith(items.GetBatchFromVault(newVault("Shut", 0x2), uuids), R"(read access to the "Shut" vault)"));
  items.StartItemUsageBuffering();
  EXPECT_THAT(MUST(items.GetBatchFromVault(vault_, uuids)), SizeIs(120));
  // The missing ones are named in the order they were asked for, and one missing item fails the
  // whole call even though "1" was found.
  EXPECT_TRUE(FailsWith(items.GetBatchFromVault(vault_, std::vector<std::string>{"gone2", "1", "gone1"}),
                        "could not find items: gone2,gone1 in batch"));
  EXPECT_THAT(service_->Bodies(kUsage), IsEmpty());
  items.FinishItemUsageBuffering();
  items.WaitForPendingItemUsageReports(10s);

  std::vector<size_t> asked;
  std::vector<size_t> reported;
  for (const auto& body : service_->Bodies(batch)) asked.push_back(body["itemUuids"].Elements().size());
  for (const auto& body : service_->Bodies(kUsage)) reported.push_back(body.Elements().size());
  // 120 items make requests of 50, 50 and 20, and the failed call adds one of 3. The reports have
  // no fourth entry, as a failed batch counts as no use.
  EXPECT_THAT(asked, ElementsAre(50, 50, 20, 3));
  EXPECT_THAT(reported, ElementsAre(50, 50, 20));
  EXPECT_THAT(service_->Bodies(endpoint::Overview().URL.Path), SizeIs(1));
}

TEST_F(Items, ASilentUsageRouteHoldsUpNeitherReadsNorTheExit) {
  const task::Event entered;
  const task::Event released;
  // The events are captured by copy, and the copies share their state with the originals. The
  // handler lives in service_, which outlasts this body, so references to the locals could dangle.
  service_->On(kUsage, [=](const json::Value&) {
    entered.Set();
    released.Wait();
    return "{}";
  });
  service_->Answer(path("v1", "/item/a"), json::Encode(model::VaultItemResponse{.Item = sealedNote("a")}));

  ASSERT_OK(api_->Items().GetByVaultAndUUID(vault_, "a"));
  // Makes sure the first report is already stuck in the handler, so that the second read surely
  // meets a busy route.
  ASSERT_TRUE(entered.WaitFor(10s));
  ASSERT_OK(api_->Items().GetByVaultAndUUID(vault_, "a"));
  // Must return after its 20ms although the report is still held. Were the limit ignored, the test
  // would hang here, as the release comes afterwards.
  api_->Items().WaitForPendingItemUsageReports(20ms);

  released.Set();
  api_->Items().WaitForPendingItemUsageReports(10s);
  EXPECT_THAT(service_->Bodies(kUsage), SizeIs(1)) << "the second report was to be dropped";
}

TEST_F(Items, OfAllVaultsSkipOnlyThoseOutOfReach) {
  const auto other = newVault("Other");
  const std::string otherListing = "/api/v1/vault/" + other.UUID + "/items/overviews";
  service_->Answer("/api/v1/vaults", json::Encode(std::vector{MUST(other.Encrypt()), MUST(vault_.Encrypt()),
                                                              MUST(newVault("Managed", 0x2).Encrypt())}));
  model::VaultItemsResponse listing{.ContentVersion = 1};  // that of a new vault's record
  for (int n = 0; n < 300; ++n) listing.Items.push_back(sealedNote(std::to_string(n)));
  service_->Answer(path("v1", "/items/overviews"), json::Encode(listing));

  // A 403 on one vault's listing leaves that vault's items out and lets the rest through, whereas
  // the 500 and the timeout below fail the whole call.
  service_->Answer(otherListing, 403);
  const auto all = MUST(api_->Items().GetAllItemsAndVaults());
  EXPECT_THAT(all.Vaults, SizeIs(2));
  // The 300 items keep the order of the listing, so the last one is at index 299.
  EXPECT_EQ(all.Items.at(299).Overview.Title, "299");

  service_->Answer(otherListing, 500);
  EXPECT_TRUE(FailsWith(api_->Items().GetAll(), "failed to get all items from all vaults"));
  service_->Answer(otherListing, Error(http::ErrTimeout));
  EXPECT_TRUE(FailsWith(api_->Items().GetAll(), R"(Retrieving all items from the "Other" vault timed out)"));
  // These items are sealed with the key of vault_, so the other vault cannot open them. The first
  // of them, "0", is the one named in the error.
  service_->Answer(otherListing, json::Encode(listing));
  EXPECT_TRUE(FailsWith(api_->Items().GetAll(),
                        fmt::format("the service answered the request for the items of vault \"{}\" with item \"0\" "
                                    "of another vault",
                                    other.UUID)));
  EXPECT_TRUE(errors::Is(api_->Items().GetByUUID("unknown", "a"), errors::kNotFound));
}

TEST_F(Items, WritesKeepTheCachedListingOnlyWhileItIsComplete) {
  const std::string listing = path("v1", "/items/overviews");
  service_->Answer(listing, json::Encode(model::VaultItemsResponse{.ContentVersion = 1, .Items = {sealedNote("a")}}));
  auto item = newNote("new");
  // The version the API believes the vault to be at is part of the path, so a write from any other
  // version finds no route and gets 404.
  const auto accept = [&](uint32_t from, uint32_t to) {
    service_->Answer(
        path("v3", fmt::format("/{}/items", from)),
        json::Encode(model::UpdateVaultItemsResponse{.ContentVersion = to, .UpdatedItems = {{item.UUID, to}}}));
  };

  restartWithCache(1);
  ASSERT_OK(api_->Items().GetAllFromVault(vault_));
  accept(1, 2);
  ASSERT_OK(api_->Items().Create(vault_, item));

  restartWithCache(2);
  // The write went from 1 to 2, a single step, so the cached listing plus the new item is the
  // whole of version 2. It is served without a second request for the listing.
  EXPECT_THAT(MUST(api_->Items().GetAllFromVault(vault_)), SizeIs(2));
  // No route serves this vault or item, so the answer has to come from the cache, with the item
  // version taken from the reply to the write.
  EXPECT_EQ(MUST(api_->Items().GetByUUID(vault_.UUID, item.UUID)).ItemVersion, 2);
  EXPECT_THAT(service_->Bodies(listing), SizeIs(1));

  // Version 3 is someone else's.
  accept(2, 4);
  // The reply jumps from 2 to 4. The cached listing lacks whatever version 3 changed, so it may
  // not pass for version 4, and the read after the restart has to ask again.
  ASSERT_OK(api_->Items().Update(vault_, item));
  service_->Answer(listing, json::Encode(model::VaultItemsResponse{.ContentVersion = 4, .Items = {sealedNote("a")}}));
  restartWithCache(4);
  ASSERT_OK(api_->Items().GetAllFromVault(vault_));
  EXPECT_THAT(service_->Bodies(listing), SizeIs(2));
}

// A listing names no vault: one whose items another vault's key seals is refused before the daemon keeps it, as a later
// process would take its version as what was seen of this vault and refuse every read of it.
TEST_F(Items, AListingOfAnotherVaultIsNotKept) {
  const std::string key = fmt::format("/USER/vaults/{}/overview", vault_.UUID);
  const std::string listing = path("v1", "/items/overviews");
  auto elsewhere = newNote("elsewhere");
  service_->Answer(listing, json::Encode(model::VaultItemsResponse{
                                .ContentVersion = 9, .Items = {MUST(newVault("Other").EncryptVaultItem(elsewhere))}}));
  restartWithCache(1);
  EXPECT_TRUE(
      FailsWith(api_->Items().GetAllFromVault(vault_), "with item \"" + elsewhere.UUID + "\" of another vault"));
  // An absent entry reads as empty here, so this holds as long as nothing was stored for the
  // vault.
  EXPECT_EQ(cached_[key], "");
}

// A local process of the same user can file one item's copy under another's key: it is a miss, and is dropped.
TEST_F(Items, ACachedCopyOfAnotherItemIsNeitherTakenNorKept) {
  const std::string key = fmt::format("/USER/vaults/{}/items/a", vault_.UUID);
  const auto misfile = [&] {
    restartWithCache(1);
    // The planted item is sealed with the vault's own key and has the current version, so it opens
    // without complaint. Its UUID alone shows that it does not belong under this key.
    cached_[key] = json::Encode(model::VaultItemResponse{.ContentVersion = 1, .Item = sealedNote("b")});
  };
  service_->Answer(path("v1", "/item/a"),
                   json::Encode(model::VaultItemResponse{.ContentVersion = 1, .Item = sealedNote("a")}));
  service_->On(path("v3", "/items/batch"), [&](const json::Value&) {
    return json::Encode(model::BatchVaultItemResponse{.ContentVersion = 1, .Items = {sealedNote("a")}});
  });

  misfile();
  EXPECT_EQ(MUST(api_->Items().GetByVaultAndUUID(vault_, "a")).UUID, "a");
  // The item fetched instead has taken the place of the misfiled copy.
  EXPECT_THAT(cached_[key], HasSubstr(R"("uuid":"a")"));
  misfile();
  EXPECT_THAT(MUST(api_->Items().GetBatchFromVault(vault_, std::vector<std::string>{"a"})),
              ElementsAre(testing::Field(&ItemAPI::Item::UUID, "a")));
  EXPECT_THAT(service_->Bodies(path("v3", "/items/batch")), SizeIs(1));

  // So is a vault's.
  restartWithCache(1);
  // The record planted here is valid in itself but belongs to another vault, so it must be fetched
  // again by UUID, which the count of one request below confirms.
  cached_[fmt::format("/USER/vaults/{}/vault", vault_.UUID)] = json::Encode(MUST(newVault("Other").Encrypt()));
  service_->Answer(path("v3", ""), json::Encode(MUST(vault_.Encrypt())));
  EXPECT_EQ(MUST(api_->Items().GetByUUID(vault_.UUID, "a")).VaultUUID, vault_.UUID);
  EXPECT_THAT(service_->Bodies(path("v3", "")), SizeIs(1));

  misfile();
  service_->Answer(path("v1", "/item/a"), 404);
  EXPECT_TRUE(errors::Is(api_->Items().GetByUUIDEncrypted(vault_.UUID, "a"), errors::kNotFound));
  // With a 404 from the service there is nothing to overwrite the copy with, so it has to be
  // removed outright.
  EXPECT_FALSE(cached_.contains(key));
}

// The daemon's listing is opened a share at a time as it is read. Whatever the fault of a copy, and wherever it lies,
// the keys are those of the whole listing that a read of it all gives, and a failure is that read's failure.
TEST_F(Items, TheKeysOfACachedListingAreThoseOfTheWholeRead) {
  const std::string good = json::Encode(sealedNote("a"));
  // Builds a listing of 5001 items, "first" and then 5000 good ones, and leaves the closing
  // brackets to "rest". A fault put in "rest" is thus met only after thousands of items have been
  // opened.
  const auto copy = [&](uint32_t version, std::string_view first, std::string_view rest, std::string_view before = "") {
    std::string text = fmt::format(R"({{"contentVersion":{},{}"items":[{})", version, before, first);
    for (int i = 0; i < 5000; ++i) text += "," + good;
    return text + std::string(rest);
  };
  auto elsewhere = newNote("elsewhere");
  const std::string misfiled = json::Encode(MUST(newVault("Other").EncryptVaultItem(elsewhere)));
  // The service's listing has one item and a good copy 5001, so the number of keys tells which of
  // the two was used. An outdated copy is dropped before its foreign item can matter, while a
  // current one with the same item is an error and is not fetched anew. For the two spellings, the
  // one item under "Items" is not added to the 5001.
  const struct {
    std::string_view name;
    std::string stored;
    size_t keys;  // 1: the service's listing
    bool fails = false;
  } cases[] = {
      {"good", copy(2, good, "]}"), 5001},
      {"outdated, with an item of another vault", copy(1, misfiled, "]}"), 1},
      {"current, with an item of another vault", copy(2, misfiled, "]}"), 0, true},
      {"cut short", copy(2, good, R"(,{"uuid")"), 1},
      {"not JSON past the items", copy(2, good, "]} x"), 1},
      {"items under two spellings", copy(2, good, "]}", R"("Items":[)" + good + "],"), 5001},
      {"a member of the wrong type", copy(2, good, R"(],"deletedItemUuids":7})"), 1},
  };
  const std::string listing = path("v1", "/items/overviews");
  service_->Answer(listing, json::Encode(model::VaultItemsResponse{.ContentVersion = 2, .Items = {sealedNote("s")}}));
  const std::string key = fmt::format("/USER/vaults/{}/overview", vault_.UUID);
  for (const auto& each : cases) {
    // Named, not bound, as a lambda may not capture a structured binding here.
    const std::string_view name = each.name;
    const std::string& stored = each.stored;
    const size_t keys = each.keys;
    const bool fails = each.fails;
    // Each read gets a fresh API and the stored copy put back, as an earlier read may have
    // replaced it with the service's listing. Requests are counted as a difference because they
    // add up over all the cases.
    const auto read = [&](const auto& get) {
      restartWithCache(2);
      cached_[key] = stored;
      const size_t asked = service_->Bodies(listing).size();
      auto got = get();
      EXPECT_EQ(service_->Bodies(listing).size() - asked, keys == 1 ? 1 : 0) << name;
      return got;
    };
    const auto streamed = read([&] { return api_->Items().GetKeysFromVault(vault_); });
    const auto whole = read([&] { return api_->Items().GetAllFromVault(vault_); });
    // Those of the cached copy: none of a copy that was given up part of the way.
    const auto kept = read([&] {
      // The service's item is titled "s", so this filter drops it. After a fallback, any key left
      // over would be an "a" from the abandoned copy, hence the expected size of 0.
      return api_->Items().GetKeysFromVault(vault_, [](const local::Listed& item) { return item.Title == "a"; });
    });
    ASSERT_EQ(streamed.ok(), !fails) << name;
    ASSERT_EQ(whole.ok(), !fails) << name;
    ASSERT_EQ(kept.ok(), !fails) << name;
    if (fails) continue;
    ASSERT_EQ(streamed->size(), keys) << name;
    EXPECT_EQ(kept->size(), keys == 1 ? 0 : keys) << name;
    ASSERT_EQ(whole->size(), keys) << name;
    for (size_t at = 0; at < keys; ++at) EXPECT_EQ((*streamed)[at].UUID, (*whole)[at].UUID) << name;
  }
}

TEST_F(Items, DeletionSendsTheWholeItemAndReportsARefusal) {
  auto item = newNote("old");
  const std::string write = path("v3", "/1/items");
  service_->Answer(path("v3", ""), json::Encode(MUST(vault_.Encrypt())));
  service_->Answer(
      path("v1", "/item/" + item.UUID),
      json::Encode(model::VaultItemResponse{.ContentVersion = 1, .Item = MUST(vault_.EncryptVaultItem(item))}));
  // The refusal comes inside a reply with status 200, as a 403 against the item's UUID, and must
  // still surface as an error.
  service_->Answer(write, fmt::format(R"({{"failedItems":{{"{}":403}}}})", item.UUID));

  // The caller now holds an item without details, as from a listing. Delete has to get them from
  // the item route, or the write would lose the note's text.
  item.Details.reset();
  EXPECT_TRUE(errors::Is(api_->Items().Delete(item, Deletion::kArchive), errors::kForbidden));
  const auto sent = MUST(json::FromValue<model::VaultItem>(service_->Bodies(write).at(0)[0]));
  EXPECT_EQ(sent.Trashed, "Y");
  EXPECT_EQ(MUST(vault_.DecryptVaultItem(sent)).Details->NotesPlain, "the secret");
}

TEST_F(Items, AreSharedUnderTheAccountsRulesAndTheLinksSecret) {
  const auto item = newNote("shared");
  const std::string preflight = "/api/v3/itemshare/preflight/" + vault_.UUID + "/" + item.UUID;
  service_->Answer(preflight, R"({"allowedTypes":["A"],"maxExpiry":86400,"allowedEmailDomains":["a.example"]})");
  service_->Answer("/api/v3/itemshare", R"({"url":"https://share.example/s"})");

  // 4294967296s is 2 to the power of 32, so cut to 32 bits the second expiry would be 1h and pass.
  // 59900ms would pass if rounded up to 60s, which the later rows show to be long enough. In the
  // last row the first address is allowed, so the error has to name the second.
  for (const auto& [options, problem] : std::vector<std::pair<ShareOptions, std::string>>{
           {{}, "must be less than 24h0m0s."},
           {{.Expiry = 4294967296s + 1h}, "must be less than 24h0m0s."},
           {{.Expiry = 59900ms}, "must be longer than 1m0s."},
           {{.Expiry = 1h, .ViewOnce = true}, "only one view"},
           {{.Expiry = 60s}, "specify recipients"},
           {{.Expiry = 60s, .Emails = {"a@b"}}, "email length is too small"},
           {{.Expiry = 60s, .Emails = {"x@a.example", "é@b.example"}}, R"(at this domain: "\u00e9@b.example")"},
       }) {
    EXPECT_TRUE(FailsWith(api_->Items().Share(item, options), problem));
  }

  // The domain matches "a.example" whatever its case. With no expiry given, this share is sent
  // with the maximum of 86400 seconds.
  const std::string link = MUST(api_->Items().Share(item, {.Emails = {"x@A.example"}, .ViewOnce = true}));
  // The secret is the fragment after "#", added by the API to the URL the service returned. The
  // service must not see it, so the recorded body is searched for it below.
  const std::string_view secret = text::TrimPrefix(link, "https://share.example/s#");
  const json::Value sent = service_->Bodies("/api/v3/itemshare").at(0);
  EXPECT_THAT(json::Encode(sent), Not(HasSubstr(secret)));
  EXPECT_EQ(fmt::format("{} {} {}", sent["type"].String(), sent["expiry"].Int(), sent["maxViews"].Int()), "A 86400 1");
  // Derives the key again from the link alone, as a recipient would, and opens the details that
  // were sent.
  const auto derived = MUST(keygen::DeriveShareSecrets(MUST(base64::RawURLDecode(secret))));
  const auto details = MUST(json::FromValue<crypto::JweB>(sent["encDetails"]));
  EXPECT_THAT(MUST(crypto::ImportRawSymmetricKey(derived.Key, derived.UUID).DecryptV1(details)),
              HasSubstr("the secret"));

  service_->Answer(preflight, errors::kUnsupported);
  EXPECT_EQ(ErrorText(api_->Items().Share(item, {})), "SecureNote items can't be shared");
}

TEST_F(Items, AMalformedVaultListingIsExplainedInTheLog) {
  service_->Answer("/api/v1/vaults", R"([{"uuid":"a","type":"U"},{"uuid":"b","type":7}])");
  io::StringWriter lines;
  log::SetOutput(&lines);
  log::SetLevel(log::Level::kDebug);
  // An EXPECT and not an ASSERT, since the log's level and output are global and must be put back
  // below before "lines" goes out of scope.
  EXPECT_FALSE(api_->Vaults().GetAll().ok());
  log::SetLevel(log::Level::kOff);
  log::SetOutput(nullptr);
  // Offset 44 is where the 7 stands, counted from zero: 1 for the bracket, 23 for the first vault,
  // 1 for the comma and 19 up to the value. Vault b counts as decoded, though its type was not
  // taken.
  EXPECT_THAT(lines.Text(), HasSubstr(R"((2 vaults had decoded): server sent number for field "type" of Vault at )"
                                      "byte offset 44, want string"));
  EXPECT_THAT(lines.Text(), HasSubstr("vault b decoded with no type"));
}

// The daemon's copy of a listing is read where it is opened: one whose record does not read is fetched anew, and one
// whose record does not open is the vault's error.
TEST_F(Items, KeysComeFromTheCachedListingUnlessItDoesNotRead) {
  const std::string listing = path("v1", "/items/overviews");
  const std::string key = fmt::format("/USER/vaults/{}/overview", vault_.UUID);
  service_->Answer(listing, json::Encode(model::VaultItemsResponse{.ContentVersion = 1,
                                                                   .Items = {sealedNote("a"), sealedNote("b")}}));
  const auto titles = [&]() -> Result<std::vector<std::string>> {
    std::vector<std::string> found;
    for (const local::Listed& item : QX_TRY(api_->Items().GetKeysFromVault(vault_))) found.push_back(item.Title);
    return found;
  };
  restartWithCache(1);
  EXPECT_THAT(MUST(titles()), ElementsAre("a", "b"));
  // Also guards the replacement below, which needs the text to be found.
  ASSERT_THAT(cached_[key], HasSubstr(R"("uuid":"b")"));
  restartWithCache(1);
  EXPECT_THAT(MUST(titles()), ElementsAre("a", "b"));
  EXPECT_THAT(service_->Bodies(listing), SizeIs(1));

  std::string& copy = cached_[key];
  // The text replaced is 10 characters long. The copy stays valid JSON, but a number now stands
  // where the record needs a string, so the listing is asked for a second time.
  copy.replace(copy.find(R"("uuid":"b")"), 10, R"("uuid":7)");
  restartWithCache(1);
  EXPECT_THAT(MUST(titles()), ElementsAre("a", "b"));
  EXPECT_THAT(service_->Bodies(listing), SizeIs(2));

  auto other = newNote("c");
  // This copy reads well and is current, but its second item is sealed with another vault's key.
  // The error is returned as it is, and the count stays at 2 because no new listing is fetched to
  // cover it.
  cached_[key] = json::Encode(model::VaultItemsResponse{
      .ContentVersion = 1, .Items = {sealedNote("a"), MUST(newVault("Other").EncryptVaultItem(other))}});
  restartWithCache(1);
  EXPECT_FALSE(titles().ok());
  EXPECT_THAT(service_->Bodies(listing), SizeIs(2));
}

}  // namespace
}  // namespace qx::api
