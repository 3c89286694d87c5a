/*
 * Checks the SDK client and the core behind it, both with the compiled core and with a fake one. A
 * client gets an ID from its core, sends its calls there by method name with JSON parameters, and
 * gives the ID back when it is destroyed. The event hook, the shared core and the injected session
 * function belong to the whole process, so tests that touch them depend on what ran before in the
 * same program.
 */
#include <atomic>
#include <thread>

#include "peers/sdk/environments.h"
#include "peers/sdk/errors.h"
#include "peers/sdk/event.h"
#include "peers/sdk/items.h"
#include "peers/sdk/load.h"
#include "peers/sdk/secrets.h"
#include "support/testing.h"

namespace qx::sdk {
namespace {

TEST(SDKCore, RefusesWhatItCannotDo) {
  const CorePtr core = MUST(LoadCore({}));
  EXPECT_TRUE(FailsWith(Client::Create(core, NewDefaultConfig()), "error initializing client: the client needs"));
  const Client client = MUST(Client::Create(core, {.SignInAddress = "https://a.torvane.localhost"}));
  EXPECT_EQ(ErrorText(client.Items().Get("v", "i")), "this SDK core doesn't support the operation ItemsGet");
  EXPECT_TRUE(FailsWith(core->Invoke(7, "EnvironmentsList", {}), "invalid client id"));
  // Closing comes last because it ends the core for clients that already exist as well, as the
  // next line shows.
  core->Close();
  EXPECT_EQ(ErrorText(client.Environments().List()), "shared core is closed");
}

TEST(SDKCore, LoadsTheCompiledCoreAndReportsIt) {
  // Static so that a lambda without captures can reach it. It outlives the test, hence the clear,
  // which lets a repeated run start from nothing.
  static std::vector<std::string> events;
  events.clear();
  SetCoreEventHook([](const CoreEvent& event) { events.push_back(event.Message); });
  MUST(LoadCore({}));
  // Unhooks before anything else is loaded, so that later loads, in this test or another, add no
  // events.
  SetCoreEventHook(nullptr);
  EXPECT_THAT(events, ElementsAre("WASM core loaded from compilation cache"));
  const task::Context ended = task::Context().WithCancel();
  ended.Cancel();
  EXPECT_TRUE(FailsWith(LoadCore(ended), "failed to initialize plugin: context canceled"));
}

// A caller whose context ends first gets its error and loads nothing; the next one loads the process's core, which
// every later caller shares.
TEST(SDKCore, IsLoadedOnceForTheProcessByACallerThatWaits) {
  static std::vector<std::string> events;
  events.clear();
  SetCoreEventHook([](const CoreEvent& event) { events.push_back(event.Message); });
  const task::Context ended = task::Context().WithCancel();
  ended.Cancel();
  EXPECT_TRUE(FailsWith(GetSharedCore(ended), "context canceled"));
  EXPECT_THAT(events, IsEmpty());
  // This has to be the first successful call in the process. If an earlier test had loaded the
  // shared core, no event would be left to see here.
  const CorePtr core = MUST(GetSharedCore());
  EXPECT_EQ(MUST(GetSharedCore()), core);
  SetCoreEventHook(nullptr);
  EXPECT_THAT(events, ElementsAre("WASM core loaded from compilation cache"));
}

TEST(SDKCore, TakesOneSessionFunction) {
  const auto session = [] { return std::string(R"({"status":"Error"})"); };
  InitSessionInjection(session);
  EXPECT_TRUE(IsGetSessionInjected());
  // The first injection stays for the rest of the process, and the second ends the program with
  // status 2, so the second runs in a child.
  EXPECT_EXIT(InitSessionInjection(session), testing::ExitedWithCode(2),
              "InitSessionInjection must be called exactly once");
}

// The runtime of the compiled core keeps its state in globals, which the calls of one thread must not see changed by
// those of another.
TEST(SDKCore, CallsFromManyThreadsEachGetTheirOwnAnswer) {
  const CorePtr core = MUST(LoadCore({}));
  std::vector<std::thread> threads;
  std::atomic<int> wrong = 0;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int call = 0; call < 50; ++call) {
        const Result<uint64_t> id = core->InitClient({.SignInAddress = "https://a.torvane.localhost"});
        // An error is the right answer here: the offset keeps the ID clear of the 200 clients that
        // the threads make, provided that IDs are given out close together. A wrong or missing
        // message means that another thread's call got in between.
        if (!id || !FailsWith(core->Invoke(*id + 1000, "EnvironmentsList", {}), "invalid client id")) ++wrong;
        if (id) core->ReleaseClient(*id);
      }
    });
  }
  // The threads use the core and the counter by reference, so they must end before the count is
  // read and before those go out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

// Writes down calls and releases in one list, so their order can be checked, and answers each call
// with the same text. The "null" it starts with is accepted as the result of a listing.
struct FakeCore final : Core {
  Result<uint64_t> InitClient(const ClientConfig&) override { return 5; }
  Result<std::string> Invoke(uint64_t, std::string_view method, json::Object parameters) override {
    Calls.push_back(fmt::format("{} {}", method, json::Encode(parameters)));
    return Answer;
  }
  void ReleaseClient(uint64_t id) override { Calls.push_back(fmt::format("release {}", id)); }

  Result<std::string> Answer = std::string("null");
  std::vector<std::string> Calls;
};

TEST(SDKClient, SendsOnlyWhatIsGivenAndReleasesItsID) {
  const auto core = std::make_shared<FakeCore>();
  {
    // The inner scope ends the client before the calls are compared; its destructor is what sends
    // "release 5", with the ID that InitClient gave.
    const Client client = MUST(Client::Create(core, {}));
    MUST(client.Environments().List());
    // An empty value and a false flag are still given, so both are sent. A listing without filters
    // sends an empty array.
    MUST(client.Environments().EditSecret("e", "A", {.Value = "", .Concealed = false}));
    MUST(client.Items().List("v"));
  }
  EXPECT_THAT(core->Calls,
              ElementsAre("EnvironmentsList {}",
                          R"(EnvironmentsEditSecret {"environment_name_id":"e","input":{"concealed":false,"value":""},)"
                          R"("secret_name":"A"})",
                          R"(ItemsList {"filters":[],"vault_id":"v"})", "release 5"));
}

TEST(SDKClient, DecodesErrorsAndTaggedRecords) {
  // A known name selects the error's type, and an unknown one leaves just the message. Text that
  // is not JSON becomes the message as it stands.
  EXPECT_TRUE(UnmarshalError(R"({"name":"RateLimitExceeded","message":"m"})").As<RateLimitExceededError>());
  EXPECT_EQ(UnmarshalError(R"({"name":"Other","message":"m"})").Message(), "m");
  EXPECT_EQ(UnmarshalError("wasm error").Message(), "wasm error");

  const auto decode = json::Decode<ResolveReferenceError>;
  EXPECT_EQ(MUST(decode(R"({"type":"parsing","message":"m"})")).Parsing(), "m");
  // This type has no message, so one that comes along is ignored, even as a number, and is not
  // written back. A type that is not known must bring a message, or the record is refused.
  EXPECT_EQ(json::Encode(MUST(decode(R"({"type":"tooManyItems","message":1})"))), R"({"type":"tooManyItems"})");
  EXPECT_FALSE(MUST(decode(R"({"type":"new","message":"m"})")).Parsing());
  EXPECT_FALSE(decode(R"({"type":"new"})"));
  EXPECT_FALSE(decode(R"({"type":"parsing","message":1})"));
}

}  // namespace
}  // namespace qx::sdk
