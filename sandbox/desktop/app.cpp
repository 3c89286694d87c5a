/*
 * Answers framed JSON requests on a Unix socket for a list of accounts, and enters the sessions
 * and device secrets that it hands out into the sandbox service, so that they work there. The
 * acceptor runs converse for each client in a task of its own. converse reads a request, react
 * records it and chooses between a set misbehaviour and the usual reply, and answer builds the
 * latter. react holds mutex_ all the while, so answer and the member functions it calls rely on
 * that and must not lock it again.
 */
#include "sandbox/desktop/app.h"

#include "base/encoding/encoding.h"
#include "base/os/path.h"
#include "base/os/socket.h"
#include "platform/rpc/frame.h"
#include "security/crypto/primitives.h"
#include "security/random/random.h"

namespace qx::sandbox {
namespace {

using json::Object;

// Called while the constructor initializes its members, where no Status can be returned, so a
// failure panics.
os::File listenIn(std::string_view directory) {
  Result<os::File> listener = os::ListenUnix(path::Join(directory, "Torvane-BrowserSupport.sock"));
  if (!listener) Panic(listener.error().Message());
  return *std::move(listener);
}

// Null content leaves the member out: tagged("Error") is {"type": "Error"}.
json::Value tagged(std::string_view type, json::Value content = nullptr) {
  Object value{{"type", type}};
  if (!content.IsNull()) value["content"] = std::move(content);
  return value;
}

// The client does not look at the callback ID.
std::string envelope(std::string_view type, json::Value response) {
  // Types nest: the outer one is "Success" or "Failure", and the response within has a type of its
  // own.
  return DesktopApp::Frame(json::Encode(tagged(type, Object{{"callbackId", 0}, {"response", std::move(response)}})));
}

// Takes the raw bytes of the key, which for A256GCM must be 32.
json::Value keyRecord(std::string_view id, std::string_view key) {
  return Object{{"kty", "oct"},
                {"kid", id},
                {"alg", "A256GCM"},
                {"k", base64::RawURLEncode(key)},
                {"key_ops", json::Array{"encrypt", "decrypt"}}};
}

json::Value delegateSession(Service& service, const Member& member, const std::string& deviceUUID) {
  const std::string id = NewUpperCaseID();
  const std::string key = random::NBytes(32);
  // The service gets the session as already signed in, with the same ID and key as the client, so
  // the client can use it without signing in.
  service.Lock()->Sessions[id] = {id, member.UUID, deviceUUID, Session::Stage::kSignedIn,
                                  crypto::ImportRawSymmetricKey(key, id)};
  return Object{{"sessionId", id}, {"sessionKey", keyRecord(id, key)}, {"notifier", service.URL() + "/notifier"}};
}

// The app counts as a device that has passed the second factor.
json::Value proveDevice(Service& service, const Member& member, std::string_view sessionID) {
  const std::string device = NewID();
  const std::string secret = random::NBytes(32);
  // The member must exist at this service, as at() throws otherwise. The service keeps the secret
  // as text, while the HMAC below is keyed with its raw bytes.
  service.Lock()->Users.at(member.UUID).Factors.DeviceSecrets[device] = base64::RawURLEncode(secret);
  const std::string mac = crypto::HMACSHA256(secret, base32::RawDecode(sessionID).value_or(""));
  // Only the first 6 bytes of the HMAC are sent, which make 8 characters of base64.
  return Object{{"deviceUUID", device}, {"dsecretHmac", base64::RawURLEncode(mac.substr(0, 6))}};
}

}  // namespace

// acceptor_ is the last member, so the others exist before its task can run a conversation, and on
// destruction it waits for all conversations to end before they go.
DesktopApp::DesktopApp(std::string_view runtimeDirectory)
    : acceptor_(listenIn(runtimeDirectory), [this](os::File& client, int) { Ignore(converse(client)); }) {}

Status DesktopApp::WriteSettings(std::string_view configHome, bool integrationEnabled) {
  const std::string directory = path::Join(configHome, "Torvane", "settings");
  QX_TRY(os::MkdirAll(directory));
  return os::ReplaceFile(path::Join(directory, "settings.json"),
                         json::Encode(Object{{"developers.cliSharedLockState.enabled", integrationEnabled}}));
}

void DesktopApp::AddAccount(Service& service, const Member& member) {
  // Copied before mutex_ is taken. react takes the service's lock while it holds mutex_, so
  // holding both here in the opposite order could deadlock.
  const model::Account account = service.Lock()->Account;
  const std::lock_guard lock(mutex_);
  accounts_.push_back({&service, member, account.UUID, account.Name});
}

void DesktopApp::AnswerPrompts(std::string word) {
  const std::lock_guard lock(mutex_);
  promptAnswer_ = std::move(word);
}

void DesktopApp::ListAddress(std::string address) {
  const std::lock_guard lock(mutex_);
  address_ = std::move(address);
}

void DesktopApp::Misbehave(std::string_view invocation, Misbehaviour how) {
  const std::lock_guard lock(mutex_);
  misbehaviours_[std::string(invocation)] = std::move(how);
}

void DesktopApp::Behave() {
  const std::lock_guard lock(mutex_);
  // The recorded requests, the prompt answer and the listed address stay as they are.
  misbehaviours_.clear();
}

std::vector<json::Value> DesktopApp::Requests(std::string_view invocation) const {
  const std::lock_guard lock(mutex_);
  // The caller gets copies, which stay valid while clients go on sending.
  std::vector<json::Value> fitting;
  for (const json::Value& request : requests_) {
    if (invocation == "*" || request["invocation"]["type"].String() == invocation) fitting.push_back(request);
  }
  return fitting;
}

// The text need not be JSON, so a misbehaviour can send nonsense in a well-formed frame.
std::string DesktopApp::Frame(std::string_view text) { return rpc::Packer().Field(text).Take(); }

std::string DesktopApp::Reply(std::string_view type, json::Value content) {
  // The envelope says "Success" even if the content reports an error, as it does for a refused
  // delegated session.
  return envelope("Success", tagged(type, std::move(content)));
}

Status DesktopApp::converse(os::File& client) {
  while (true) {
    const std::string frame = QX_TRY(rpc::ReadFrame(client));
    // A request that is not JSON ends the conversation without a reply, just as a failed read
    // does.
    const Misbehaviour reaction = react(QX_TRY(json::Parse(frame)));
    // mutex_ is free again by now, so a client that is slow to read holds up no other.
    QX_TRY(client.Write(reaction.Bytes));
    if (reaction.ThenHangUp) return {};
  }
}

DesktopApp::Misbehaviour DesktopApp::react(const json::Value& request) {
  const std::lock_guard lock(mutex_);
  // Recorded first, so requests that get a misbehaviour are listed too.
  requests_.push_back(request);
  const std::string& invocation = request["invocation"]["type"].String();

  // A misbehaviour for this very invocation goes before the one for "*".
  auto found = misbehaviours_.find(invocation);
  if (found == misbehaviours_.end()) found = misbehaviours_.find("*");
  Misbehaviour reaction = found != misbehaviours_.end() ? found->second : Misbehaviour{.ThenReply = true};
  // The usual reply follows the bytes that were set. Without ThenReply, answer does not run at
  // all, so an authorization then unlocks nothing.
  if (reaction.ThenReply) reaction.Bytes += answer(invocation, request["invocation"]["content"]);
  return reaction;
}

std::string DesktopApp::answer(const std::string& invocation, const json::Value& content) {
  const std::string& accountUUID = content["accountUuid"].String();
  if (invocation == "NmRequestAccounts") return listAccounts(content["supportsDelegation"].Bool());
  if (invocation == "NmRequestAuthorization") {
    // Any other word reaches the client just the same but leaves the accounts locked.
    if (promptAnswer_ == "ok") setUnlocked(accountUUID, true);
    return Reply("NmAuthenticationResponse", promptAnswer_);
  }
  if (invocation == "NmDropAuthorization") {
    setUnlocked(accountUUID, false);
    return Reply("Nothing", nullptr);
  }

  // Null for a locked account and an unknown one alike. The pointer is into accounts_ and holds
  // only while mutex_ does.
  const Account* account = findUnlocked(accountUUID);
  if (invocation == "NmRequestDelegatedSession") {
    // This refusal travels inside a "Success" envelope, while the one for the device secret below
    // is a "Failure".
    if (account == nullptr) return Reply(invocation, tagged("Error"));
    const std::string& device = content["device"]["uuid"].String();
    return Reply(invocation, tagged("Success", delegateSession(*account->Service, account->Member, device)));
  }
  if (invocation == "NmRequestDSecretProxy") {
    if (account == nullptr) return envelope("Failure", tagged("UnableToProcessRequest", "the account is locked"));
    return Reply(invocation, proveDevice(*account->Service, account->Member, content["sessionId"].String()));
  }
  return envelope("Failure", tagged("UnknownInvocation"));
}

std::string DesktopApp::listAccounts(bool delegate) const {
  json::Array list;
  for (const Account& account : accounts_) {
    const Member& member = account.Member;
    // A listed address changes only "signInAddress"; "server" remains the service's own URL.
    const Object details{{"accountUuid", account.AccountUUID},
                         {"accountName", account.Name},
                         {"userVersion", 1},
                         {"email", member.Email},
                         {"server", account.Service->URL()},
                         {"signInAddress", address_.empty() ? account.Service->URL() : address_},
                         {"userUuid", member.UUID}};
    Object full{{"details", details}, {"muk", keyRecord("mp", *hex::Decode(member.Computed.HexMUK))}};
    // A client that supports delegation can ask for a session later. Any other is given what it
    // needs to sign in by itself.
    if (!delegate) {
      full["secretKey"] = member.SecretKey.String();
      full["srpX"] = member.Computed.SRPComputedX.HexX;
    }
    // A locked account shows its details but none of its keys.
    list.push_back(account.Unlocked ? tagged("Unlocked", full) : tagged("Locked", details));
  }
  return Reply("NmRequestAccounts", Object{{"accounts", list}, {"authorizable", true}});
}

// An empty ID stands for all.
void DesktopApp::setUnlocked(std::string_view accountUUID, bool unlocked) {
  for (Account& account : accounts_) {
    if (accountUUID.empty() || account.AccountUUID == accountUUID) account.Unlocked = unlocked;
  }
}

const DesktopApp::Account* DesktopApp::findUnlocked(std::string_view accountUUID) const {
  for (const Account& account : accounts_) {
    // An empty ID is no wildcard here, unlike in setUnlocked.
    if (account.Unlocked && account.AccountUUID == accountUUID) return &account;
  }
  return nullptr;
}

}  // namespace qx::sandbox
