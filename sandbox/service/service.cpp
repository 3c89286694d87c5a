/*
 * Serves the sandbox's account service over HTTP. A request goes to the first route that fits; run
 * finds its session, authenticates it, opens the body, calls the handler and seals the reply as
 * the route's form demands. Errors become unsealed JSON with a status. One mutex guards both the
 * stored state and the notifications, so handlers never overlap, while the notifier waits on a
 * condition variable and lets requests through.
 */
#include "sandbox/service/service.h"

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/settings/settings.h"
#include "security/crypto/primitives.h"
#include "security/paseto/paseto.h"

namespace qx::sandbox {
namespace {

// The order counts, as the first pattern that fits wins, across these lists as well as within
// them.
Routes allRoutes() {
  Routes all;
  for (const Routes& routes : {
           SignInRoutes(),
           EnvironmentRoutes(),
           TrustLogRoutes(),
           AccountRoutes(),
           VaultRoutes(),
           ItemRoutes(),
           VaultCreationRoutes(),
           VaultAccessRoutes(),
           GroupRoutes(),
           PeopleRoutes(),
           ProvisioningRoutes(),
           ObjectRoutes(),
           ServiceAccountRoutes(),
       }) {
    all.insert(all.end(), routes.begin(), routes.end());
  }
  return all;
}

bool hasValidMAC(const Request& request, const Session& session) {
  // The header has three fields, "v1|7|" and the MAC for example. A GET of /api/v2/users?__t=1 in
  // session S on host h is then signed as "S|GET|h/api/v2/users?__t=1|v1|7", with the host in
  // lower case and without its port.
  const std::vector<std::string> fields = text::Split(request.Header.Get("X-Drummalin-MAC"), "|");
  if (fields.size() != 3 || fields[0] != "v1" || !request.Target.Query().Has("__t")) return false;

  const std::string host = text::ToLower(text::Cut(request.Header.Get("Host"), ":").Before);
  const std::string message = fmt::format("{}|{}|{}{}?{}|v1|{}", session.ID, request.Method, host, request.Target.Path,
                                          request.Target.RawQuery, fields[1]);
  const std::string key = crypto::HMACSHA256(session.Key.Key, settings::kRequestMACLabel);
  // Only the first 12 bytes of the HMAC are sent, which makes 16 characters of base64.
  return fields[2] == base64::RawURLEncode(crypto::HMACSHA256(key, message).substr(0, 12));
}

Session* sessionOf(State& state, const Request& request) {
  return Find(state.Sessions, request.Header.Get("X-Drummalin-Session-ID")).value_or(nullptr);
}

// A request may come without a throttling token, but not with a bad one.
Status admitServiceAccount(ServiceAccount& account, const Request& request) {
  if (account.ExpiresAt && *account.ExpiresAt <= time::Time::Now()) return Refusal(401);
  const std::string text = request.Header.Get("QX-Throttling-Token");
  if (text.empty()) return {};
  if (!account.ThrottleKey) return Fail("the service account has no throttle key");
  const std::string key = QX_TRY(hex::Decode(account.ThrottleKey->PublicKey));
  const auto token = QX_TRY(paseto::Verify(text, key, settings::kThrottleTokenAssertion), "bad throttling token");
  QX_TRY(token.CheckNotExpired(time::Time::Now()), "bad throttling token");
  if (QX_TRY(json::Parse(token.Footer))["kid"].String() != account.ThrottleKey->TokenUUID) {
    return Fail("the throttling token names another key");
  }
  // Reached only with a verified token, so requests without one are admitted but not counted.
  ++(request.Method == "GET" ? account.Reads : account.Writes);
  return {};
}

Status authenticate(const Call& call, Route::Form form) {
  const Session* session = call.Session;
  // A session that has only started is refused even on the signing-in routes.
  if (session == nullptr || session->Reached == Session::Stage::kStarted || !hasValidMAC(call.Request, *session)) {
    return Refusal(401);
  }
  User* user = Find(call.Stored.Users, session->UserUUID).value_or(nullptr);
  // Looked up on every request, so a session stops working as soon as its user is no longer
  // active.
  if (user == nullptr || !user->Record.IsActive()) return Refusal(401);
  if (user->ServiceAccount) QX_TRY(admitServiceAccount(*user->ServiceAccount, call.Request));

  const bool signingIn = form == Route::kSigningIn || form == Route::kSigningInUnsealed;
  // The signing-in routes take any session past the first stage; the others need the last one.
  if (signingIn || session->Reached == Session::Stage::kSignedIn) return {};
  return Refusal(401, session->Reached == Session::Stage::kNeedsSecondFactor ? "mfa_required" : "");
}

Result<std::string> openBody(const Request& request, const Session& session) {
  // A request without a body, such as a GET, has nothing to decrypt.
  if (request.Body.empty()) return "";
  return session.Key.DecryptV1(QX_TRY(json::Decode<crypto::JweB>(request.Body)));
}

Result<std::string> run(const Route& route, Call call) {
  call.Session = sessionOf(call.Stored, call.Request);
  if (route.Is != Route::kPublic) QX_TRY(authenticate(call, route.Is));

  const bool opens = route.Is == Route::kSealed || route.Is == Route::kSigningIn;
  // Uploads arrive as they are and still get a sealed reply, so they pass the early return below.
  call.Body = opens ? QX_TRY(openBody(call.Request, *call.Session)) : call.Request.Body;
  if (!opens && route.Is != Route::kUpload) return QX_TRY(route.Handle(call)).Body;

  const crypto::SymmetricKey key = call.Session->Key;  // the route may end the session
  return json::Encode(QX_TRY(key.EncryptV1(QX_TRY(route.Handle(call)).Body)));
}

Response responseTo(const Error& error) {
  // A Refusal brings its own status, such as 401 with the reason "mfa_required"; anything else is
  // a 400 with the message.
  if (const auto* refusal = error.As<Refusal>()) {
    return {refusal->Status, json::Encode(json::Object{{"reason", refusal->Reason}})};
  }
  return {400, json::Encode(json::Object{{"reason", "bad_request"}, {"message", error.Message()}})};
}

}  // namespace

Service::Service(const Certificate& certificate)
    : routes_(allRoutes()), server_([this](const Request& request) { return serve(request); }, certificate) {
  Lock()->URL = URL();
}

Service::~Service() {
  // Notifier streams wait without a time limit, so they have to be woken and told to stop before
  // the members go.
  const std::lock_guard lock(mutex_);
  stopping_ = true;
  notified_.notify_all();
}

std::string Service::PlainURL() {
  // The server without a certificate starts when its URL is first asked for, and call_once keeps
  // concurrent callers from starting two.
  std::call_once(plainOpened_, [this] {
    plain_ = std::make_unique<Server>([this](const Request& request) { return serve(request); });
  });
  return plain_->URL(kServiceHost);
}

// Decrypts with the session's key but checks neither the MAC nor how far the session has signed
// in.
Result<json::Value> Service::OpenBody(const Request& request) {
  const Locked state = Lock();
  const Session* session = sessionOf(*state, request);
  if (session == nullptr) return Fail("the request has no session");
  return json::Parse(QX_TRY(openBody(request, *session)));
}

void Service::Notify(const model::ClientMessage& message) {
  // Takes the mutex that serve holds while a route runs. Messages are kept after sending, for
  // streams that open later.
  const std::lock_guard lock(mutex_);
  notifications_.push_back(json::Encode(message));
  notified_.notify_all();
}

std::vector<std::string> Service::RoutePatterns() const {
  std::vector<std::string> patterns = {std::string(kNotifier)};
  for (const Route& route : routes_) patterns.emplace_back(route.Pattern);
  return patterns;
}

// Has to search in the same order as serve, or it would name another route than the one that
// answers.
std::string_view Service::RouteOf(const Request& request) const {
  if (request.Match(kNotifier)) return kNotifier;
  for (const Route& route : routes_) {
    if (request.Match(route.Pattern)) return route.Pattern;
  }
  return {};
}

Response Service::serve(const Request& request) {
  // Answered before the state is locked, since the stream takes the mutex itself.
  if (request.Match(kNotifier)) return notifier();
  for (const Route& route : routes_) {
    std::optional<std::vector<std::string>> arguments = request.Match(route.Pattern);
    if (!arguments) continue;
    const Locked state(mutex_, state_);
    Result<std::string> body = run(route, {*state, request, std::move(*arguments)});
    // Counted even when the route failed, unless the route is marked as changing nothing an
    // overview shows.
    if (!route.ChangesNoOverview) ++state->Changes;
    return body ? Response{200, *std::move(body)} : responseTo(body.error());
  }
  return responseTo(Fail("the sandbox has no route {} {}", request.Method, request.Target.Path));
}

Response Service::notifier() {
  // Each stream counts from 0, so a client that connects after three messages gets those three
  // first. Once the service stops, the stream ends even if messages are left.
  return {.NextMessage = [this, sent = size_t{0}]() mutable -> std::optional<std::string> {
    std::unique_lock lock(mutex_);
    notified_.wait(lock, [&] { return stopping_ || sent < notifications_.size(); });
    if (stopping_) return std::nullopt;
    return notifications_[sent++];
  }};
}

}  // namespace qx::sandbox
