/*
 * Lends the session of this process to the SDK core, so that clients of the core work under it.
 * PrepareClient starts loading the shared core on a background task and returns newClient, which
 * installs the session callback once and builds a client from the device's details and the
 * server's address. The callback, injectSDKSession, answers with the session as JSON text, and
 * renewSession goes to each client for a session that was refused. All of them share one Process
 * record, whose auth must be set before the callback is installed.
 */
#include "peers/sdk/session.h"

#include <atomic>

#include "base/log/log.h"
#include "base/os/env.h"
#include "base/task/event.h"
#include "base/text/strings.h"
#include "core/url/address.h"
#include "peers/sdk/core.h"
#include "peers/sdk/event.h"
#include "peers/sdk/tagged.h"
#include "records/model/session.h"
#include "velmo/device/device.h"
#include "velmo/request/auth_source.h"
#include "velmo/velmo.h"

namespace qx::sdk {
namespace {

constexpr std::string_view kDisablePrewarmVariable = "QX_SDK_DISABLE_PREWARM";

// The member names given in Describe are what the other side reads, so they can't change alone.
// The two JWK texts go out in base64.
struct InjectedSession {
  std::string RawURL;
  std::string UUID;
  std::string RawKey;  // this and the next are JWK texts
  std::string Auk;
  std::string UserUUID;
  std::string AccountUUID;
  uint64_t NextRequestID = 0;
  std::string ThrottleToken;

  static void Describe(auto& self, auto& field) {
    field("rawUrl", self.RawURL);
    field("uuid", self.UUID);
    field("rawKey", self.RawKey, json::kBase64);
    field("auk", self.Auk, json::kBase64);
    field("userUuid", self.UserUUID);
    field("accountUuid", self.AccountUUID);
    field("nextRequestId", self.NextRequestID);
    field("throttleToken", self.ThrottleToken);
  }
};

struct InjectedSessionResult : Tagged {
  void WriteJSON(json::Writer& writer) const { write(writer, {"status", "value"}); }
};

struct Process {
  std::once_flag configured;
  std::once_flag sessionInstalled;
  // Set once, in newInjectedClient, and read by the two session callbacks without a lock.
  std::shared_ptr<request::AuthSource> auth;  // of the first facade
  std::atomic<bool> sdkUsed = false;
  std::mutex mutex;
  // Guarded by mutex. A later prewarm replaces it, so only the last one is waited for.
  std::optional<task::Event> latestPrewarm;
};

// Made on first use and never freed, so the end of the process does not destroy it under a task
// that is still running.
Process& process() {
  static Process& state = *new Process;
  return state;
}

std::string milliseconds(time::Duration duration) { return fmt::format("{}ms", duration / 1ms); }

void logCoreEvent(const CoreEvent& event) {
  std::vector<log::Field> fields{{"data_source", "wasm"}};
  if (event.Duration > 0ns) fields.emplace_back("dur", milliseconds(event.Duration));
  if (event.Err) fields.emplace_back("err", *event.Err);
  log::Write(log::Level::kDebug, event.Message, std::move(fields));
}

void logOutcome(const auto& result, const time::Stopwatch& since, std::string_view success, std::string_view failure) {
  if (result) return log::Debug(success, {{"dur", milliseconds(since.Elapsed())}});
  log::Debug(failure, {{"dur", milliseconds(since.Elapsed())}, {"err", result.error()}});
}

void configureCore() {
  std::call_once(process().configured, [] { SetCoreEventHook(logCoreEvent); });
}

// Installs the event hook before anything else, so that the load is logged too. Any value of the
// variable that isn't empty turns the prewarm off, even "0".
void prewarmCore() {
  configureCore();
  if (!os::Getenv(kDisablePrewarmVariable).empty()) {
    return log::Debug(fmt::format("sdk: core prewarm disabled by {}", kDisablePrewarmVariable));
  }
  const std::lock_guard lock(process().mutex);
  // The stopwatch starts here and not inside the task, so the logged time includes the wait for
  // the task to begin. The outcome is only logged, and no caller sees a failure.
  process().latestPrewarm = task::Spawn([since = time::Stopwatch()] {
    logOutcome(GetSharedCore(), since, "sdk: core prewarmed",
               "sdk: core prewarm failed; client construction will retry");
  });
}

Result<InjectedSession> readSession(request::AuthSource& auth) {
  const auto session = QX_TRY(auth.Session());
  // Checked before the record is built, since MUK is dereferenced there.
  if (!session->MUK) return Fail("the session has no account unlock key");
  const uint64_t requestID = QX_TRY(text::ParseUint(session->NextRequestID()));
  return InjectedSession{.RawURL = session->RawURL,
                         .UUID = session->UUID,
                         .RawKey = session->EncryptionKey().JWK().JSON(),
                         .Auk = session->MUK->Key.JWK().JSON(),
                         .UserUUID = session->UserUUID,
                         .AccountUUID = session->AccountUUID,
                         .NextRequestID = requestID,
                         .ThrottleToken = session->GetThrottleToken()};
}

// The session is encoded first and then put in as raw JSON, so it nests as an object and not as a
// quoted string: {"status":"Success","value":{"rawUrl":...}}. A failure gives just
// {"status":"Error"}, and its reason goes to the debug log.
std::string injectSDKSession() {
  const Result<InjectedSession> session = readSession(*process().auth);
  if (session) return json::Encode(InjectedSessionResult{{"Success", {json::Encode(*session)}}});
  log::Debug(session.error().Message());
  return json::Encode(InjectedSessionResult{{"Error"}});
}

// Without this, a service account whose saved session has lapsed at the service could never use the core again.
bool renewSession() {
  request::AuthSource& auth = *process().auth;
  const auto session = auth.Session();
  // False as well when there is no session to be had, since there is then nothing to renew.
  return session && auth.Failure(**session, request::AuthFailureReason::kSessionRefused);
}

Result<Client> newInjectedClient(const velmo::API& api) {
  // The order matters: the callback dereferences auth, so auth is in place before the callback can
  // be called.
  std::call_once(process().sessionInstalled, [&] {
    process().auth = api.AuthController();
    InitSessionInjection(injectSDKSession);
  });
  const device::Device self = QX_TRY(device::CurrentDevice());
  const ClientConfig config{.QxUserAgent = self.QxUserAgent,
                            .UserAgent = self.ModelDevice.UserAgent,
                            .XDrummalinClient = self.ModelDevice.Descriptor(),
                            .SignInAddress = url::NormalizeSignInAddress(api.ServerURL())};
  return NewClientWithInjectedSession(config, renewSession);
}

// Marks the SDK as used before trying, so that the wait at the end of the process also applies
// when construction is slow or fails.
Result<Client> newClient(const std::shared_ptr<velmo::API>& api) {
  process().sdkUsed = true;
  const time::Stopwatch since;
  Result<Client> client = newInjectedClient(*api);
  logOutcome(client, since, "sdk: client ready (core load + init)", "sdk: client construction failed");
  return client;
}

std::optional<task::Event> latestPrewarm() {
  const std::lock_guard lock(process().mutex);
  return process().latestPrewarm;
}

}  // namespace

ClientMaker PrepareClient() {
  prewarmCore();
  return newClient;
}

void WaitForWASMCacheSave() {
  // A copy, so the mutex is free again during the wait. It is empty when the prewarm was disabled
  // or not asked for, and then there is no wait, even if the SDK was used.
  const std::optional<task::Event> prewarm = latestPrewarm();
  // A command that never came to need the core does not wait for it.
  if (!process().sdkUsed && (!prewarm || !prewarm->IsSet())) return;
  // The core is compiled into qx, so there is no cache to save, and only the early load to wait for. A load that
  // outlasts the wait is left to the end of the process, unreported.
  if (prewarm) prewarm->WaitFor(5s);
}

}  // namespace qx::sdk
