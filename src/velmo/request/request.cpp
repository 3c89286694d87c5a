/*
 * Signs, sends and reads one request to the service. Init takes a session from the auth source,
 * and Reset stamps the URL and signs it; every Do method then sends through send. The sealed ones
 * encrypt the body and open the reply with the session's key, and decoded replies go to the
 * caller's reader together with Asks. Most of them run inside withRenewal, which after a refusal
 * may fetch a new session, sign again and repeat the attempt once. What send notes about redirects
 * is added to later failures.
 */
#include "velmo/request/request.h"

#include <utility>

#include "base/list/list.h"
#include "base/text/unicode.h"
#include "core/errors/errors.h"
#include "platform/http/origin.h"
#include "platform/http/transport.h"
#include "records/model/session.h"
#include "security/crypto/symmetric_key.h"
#include "velmo/device/command.h"
#include "velmo/device/device.h"
#include "velmo/request/mac.h"

namespace qx::request {
namespace {

constexpr std::string_view kTimeStampKey = "__t";
constexpr std::string_view kFileAccept = "application/octet-stream, application/json";

// The query keys whose values hold nothing but identifiers and fixed words.
constexpr std::string_view kReadableKeys[] = {"attrs", "limit", "states", "types",       "group",
                                              "user",  "vault", "uuids",  "accessoruuid"};

// Tells a reply without "data" from a sealed one in the same pass that reads it.
struct SealedReply : crypto::JweB {
  // The outer level says whether "data" was there at all, the inner one whether it held text.
  std::optional<std::optional<std::string>> Payload;

  static void Describe(auto& self, auto& field) {
    field("kid", self.KID);
    field("enc", self.Enc);
    field("cty", self.Cty);
    field("iv", self.IV);
    field("data", self.Payload);
  }
};

// Whether a reply that is not an envelope is an object with "data", or null. A reply can be as large as any, so nothing
// of it is kept.
Result<bool> hasData(std::string_view body) {
  json::Reader reader(body);
  const bool found = !reader.SkipNull() && QX_TRY(json::HasMember(reader, "data"));
  QX_TRY(reader.Finish());
  return found;
}

bool isEmptyObject(std::string_view body) {
  json::Reader reader(body);
  std::string key;
  // A failed read counts as a further key, so broken text is not taken for an empty object.
  return reader.BeginObject().ok() && !reader.NextKey(key).value_or(true) && reader.Finish().ok();
}

std::string timeStamp(time::Time now) {
  // Half a millisecond more makes the cut to milliseconds round to the nearest: 12.0426 s becomes
  // 12.0431 s and reads "12.043". The padding to three digits keeps it from reading "12.43".
  const int64_t milliseconds = (now + 500us).UnixMilli();
  return fmt::format("{}.{:03}", milliseconds / 1000, milliseconds % 1000);
}

// Notes where the last exchange of a request went, which differs from its address after a redirect.
class TrackingTransport final : public http::Transport {
 public:
  explicit TrackingTransport(std::shared_ptr<http::Transport> inner) : inner_(std::move(inner)) {}

  Result<http::Response> RoundTrip(const http::Request& request) override {
    // Noted before the exchange, so that a hop that fails is known too.
    last_ = request.URL;
    const std::shared_ptr<http::Transport> transport = inner_ ? inner_ : http::DefaultTransport();
    return transport->RoundTrip(request);
  }

  // The server that answered last, when that is not the one of the address; else empty.
  std::string Elsewhere(const url::URL& address) const {
    const Result<url::URL> last = url::Parse(last_);
    if (!last) return {};
    const std::string origin = http::OriginOf(*last);
    return origin == http::OriginOf(address) ? "" : origin;
  }

 private:
  std::shared_ptr<http::Transport> inner_;
  std::string last_;
};

bool isSuccess(const http::Response& reply) { return reply.StatusCode >= 200 && reply.StatusCode <= 299; }

Status checkReply(const http::Response& reply) {
  return errors::ParseErrorResponse(reply.StatusCode, reply.Body, reply.Header.Get(errors::kRetryInHeader));
}

}  // namespace

std::string HTTPSendError::Message() const { return fmt::format("HTTP {}", Reply.StatusCode); }

Request::Request(HttpMethod method, url::URL url, Asked asks, Body body)
    : Asks(std::move(asks)), method_(method), url_(std::move(url)), body_(std::move(body)) {}

Result<Request> Request::Init(std::shared_ptr<AuthSource> auth, HttpMethod method, std::string_view url, Asked asks,
                              Body body, http::Client client) {
  Request call(method, QX_TRY(url::Parse(url)), std::move(asks), std::move(body));
  // The session is asked for before auth is moved away, and Reset comes last, as it needs the
  // session to sign.
  call.session_ = QX_TRY(auth->Session());
  call.auth_ = std::move(auth);
  call.client_ = std::move(client);
  call.Reset();
  return call;
}

// Leaves the session and its source unset: Reset then does nothing, sendSealed refuses,
// prepareRetry declines, and the MAC header is left out.
Request Request::InitWithoutMAC(HttpMethod method, url::URL url, Asked asks, std::string_view sessionID, Body body) {
  Request call(method, std::move(url), std::move(asks), std::move(body));
  call.sessionID_ = sessionID;
  return call;
}

// The stamp has to be in the query before the MAC is made, as the MAC covers the query. Set
// replaces an earlier stamp, so a request signed again for a retry carries one stamp, and it takes
// a new request ID from the session.
void Request::Reset() {
  if (!session_) return;
  url::Values query = url_.Query();
  query.Set(kTimeStampKey, timeStamp(Clock->Now()));
  url_.RawQuery = query.Encode();
  sessionID_ = session_->UUID;
  mac_ = RequestMAC(*session_, String(method_), url_, session_->NextRequestID());
}

Status Request::DoEncrypted(Out out, const http::Headers& headers) {
  return withRenewal([&] { return DoEncryptedWithHeaders(out, headers); });
}

// A single attempt: a refused session is marked and the failure returned, with no renewal.
Status Request::DoEncryptedWithHeaders(Out out, const http::Headers& headers) {
  return readSealedReply(QX_TRY(sendSealed(headers)), out);
}

// An unsuccessful status is no failure here: the caller gets the reply with its code and its body
// as received.
Result<http::Response> Request::DoEncryptedHTTP(const http::Headers& headers) {
  http::Response reply;
  QX_TRY(withRenewal([&]() -> Status {
    reply = QX_TRY(sendSealed(headers));
    if (!isSuccess(reply)) {
      Ignore(checkSealedReply(reply));  // only to mark a refused session
    } else if (!reply.Body.empty()) {
      // Complete JSON without sealed data becomes an empty body here, where readSealedReply fails
      // if the caller wanted a record.
      reply.Body = QX_TRY(open(reply.Body)).value_or("");
    }
    return {};
  }));
  return reply;
}

Status Request::DoEncryptedTrustLog(Out out) {
  http::Response reply = QX_TRY(DoEncryptedHTTP());
  // The error carries the whole reply, so that the caller can still read its status and body.
  if (!isSuccess(reply)) return HTTPSendError(std::move(reply));
  return reply.Body.empty() ? Status() : out.Decode(reply.Body, Asks);
}

Status Request::DoUnencrypted(Out out, const http::Headers& headers) {
  // Without a body this sends the JSON text null, where sendSealed sends nothing.
  const http::Response reply = QX_TRY(send(body_.value_or("null"), headers));
  return explainRedirect([&]() -> Status {
    QX_TRY(checkReply(reply));
    return out.Decode(reply.Body, Asks);
  }());
}

Status Request::DoFileUpload(Out out) {
  return withRenewal([&]() -> Status { return readSealedReply(QX_TRY(sendBytes()), out); });
}

Result<std::string> Request::DoImageUpload() {
  return transferWithRenewal([&] { return sendBytes(); });
}

Result<std::string> Request::DoFileDownload() {
  // Even an empty FileStreams differs from none: its presence makes send mark the request as
  // carrying a file.
  return transferWithRenewal([&] { return send("", {{"Accept", kFileAccept}}, FileStreams()); });
}

Status Request::DoFileUpload(Out out, const std::function<Result<StreamedBody>()>& body) {
  // The body is asked for inside the attempt, so a retry gets a new source and not one that the
  // first attempt has already read.
  return withRenewal([&]() -> Status { return readSealedReply(QX_TRY(sendBytes(QX_TRY(body()))), out); });
}

Status Request::DoFileDownload(io::Writer& sink) {
  QX_TRY(transferWithRenewal([&] { return send("", {{"Accept", kFileAccept}}, FileStreams{.Sink = &sink}); }));
  return {};
}

std::string Request::Describe() const {
  const std::string target = describeTarget();
  return fmt::format("{}{}{}", String(method_), target.empty() ? "" : " ", target);
}

// A query of vault=abc and q=bob is described with vault=abc and q=REDACTED. Keys compare in lower
// case, and a key that is not listed as readable is hidden, so a new one stays hidden until it is
// added there. The path is shown in full.
std::string Request::describeTarget() const {
  const url::Values query = url_.Query();
  url::Values shown = query;
  for (const auto& [key, values] : query.All()) {
    const bool readable = list::Contains(kReadableKeys, text::ToLower(key));
    if (!readable) shown.Set(key, "REDACTED");
  }
  // Without the stamp, two attempts at one request are described alike.
  shown.Remove(kTimeStampKey);
  return url_.EscapedPath() + (shown.All().empty() ? "" : "?" + shown.Encode());
}

Result<http::Headers> Request::assembleHeaders(const http::Headers& extra) const {
  const device::Device self = QX_TRY(device::DeviceForRequest());
  http::Headers headers;
  const auto setUnlessEmpty = [&](std::string_view name, std::string_view value) {
    if (!value.empty()) headers.Set(name, value);
  };
  setUnlessEmpty("X-Drummalin-MAC", mac_);
  setUnlessEmpty("X-Drummalin-Session-ID", sessionID_);
  headers.Set("QX-User-Agent", self.QxUserAgent);
  headers.Set("User-Agent", self.ModelDevice.UserAgent);
  headers.Set("X-Drummalin-Client", self.ModelDevice.Descriptor());
  setUnlessEmpty("QX-CLI-Command", device::Command().HeaderValue);
  // Read at each send, so a retry carries the token of the new session.
  if (session_) setUnlessEmpty("QX-Throttling-Token", session_->GetThrottleToken());
  headers.Add(extra);
  return headers;
}

Result<http::Response> Request::send(std::string body, const http::Headers& extra,
                                     const std::optional<FileStreams>& file) const {
  const FileStreams streams = file.value_or(FileStreams());
  http::Headers headers = QX_TRY(assembleHeaders(extra));
  // A copy takes the tracker, so client_ keeps its own transport and repeated sends do not wrap
  // one tracker in another.
  http::Client client = client_;
  const auto tracker = std::make_shared<TrackingTransport>(std::move(client.Transport));
  client.Transport = tracker;
  Result<http::Response> reply = client.Do({
      .Method = std::string(String(method_)),
      .URL = url_.String(),
      .Header = std::move(headers),
      .Body = std::move(body),
      .Context = Context,
      .BodySource = streams.Body.Source,
      .BodySize = streams.Body.Size,
      .ReplySink = streams.Sink,
      .MaxReplySize = MaxReplySize,
      .CarriesFile = file.has_value(),
  });
  // Set before the outcome is looked at, so that a failed send does not leave the value of an
  // earlier attempt.
  redirectedTo_ = tracker->Elsewhere(url_);
  if (reply.ok()) return reply;

  // The full URL may hold e-mail addresses and search terms.
  const auto* failure = reply.error().As<http::URLError>();
  // Other kinds of failure pass unchanged; this one is rebuilt with the same operation and cause,
  // and only its address replaced.
  if (failure == nullptr) return reply;
  return http::URLError(failure->Op, describeTarget(), failure->Err);
}

Result<http::Response> Request::sendSealed(const http::Headers& extra) const {
  if (!session_) return Fail("a request without a session cannot be sealed");
  // An absent body goes out empty and unencrypted, while a body that is an empty string is still
  // sealed.
  if (!body_) return send("", extra);
  return send(json::Encode(QX_TRY(session_->EncryptionKey().EncryptV1(*body_))), extra);
}

// The transport adds the Content-Length.
Result<http::Response> Request::sendBytes(const StreamedBody& streamed) const {
  // A source takes the place of body_, which is then not sent.
  return send(streamed.Source != nullptr ? "" : body_.value_or(""), {{"Content-Type", "application/octet-stream"}},
              FileStreams{.Body = streamed});
}

Status Request::checkSealedReply(const http::Response& reply) const {
  Status status = checkReply(reply);
  // The refusal is kept on the session as well as returned, so DoEncryptedHTTP can drop the status
  // and still leave the mark.
  if (errors::Is(status, errors::kUnauthorized)) session_->SetAuthErr(status.error());
  return status;
}

// Gives the opened text, or nullopt for complete JSON that is no envelope, or an error for broken
// text and for an envelope that cannot be read or decrypted.
Result<std::optional<std::string>> Request::open(std::string_view body) const {
  Result<SealedReply> sealed = json::Decode<SealedReply>(body);
  if (!sealed.ok()) {
    // Decoding fails for broken text and for JSON of another shape alike, and this second pass
    // tells them apart. Only where "data" is present was an envelope meant, so only then is the
    // decoding error the one to report.
    const Result<bool> sealedData = hasData(body);
    if (!sealedData.ok()) {
      return errors::WrapValidationError(sealedData.error(),
                                         "failed to Unmarshal response into map[string]interface{}");
    }
    if (!*sealedData) return std::nullopt;
    return errors::WrapValidationError(sealed.error(), "failed to Unmarshal response into crypto.JweB");
  }
  // An empty object is how a route answers nothing: its payload is empty, and a caller that wanted one hears so from
  // the reader. Any other object without data is not this route's reply.
  if (!sealed->Payload) return isEmptyObject(body) ? std::optional<std::string>("") : std::nullopt;
  sealed->Data = std::move(*sealed->Payload).value_or("");
  Result<std::string> plain = session_->EncryptionKey().DecryptV1(*sealed);
  if (plain.ok()) return std::move(*plain);
  const Error damaged = WithContext(plain.error(), "the service's reply is damaged");
  // A damaged reply to a GET leaves nothing in question, but after any other method the service
  // may already have acted, so the failure has to say so.
  return String(method_) == "GET" ? damaged : http::InDoubt(damaged);
}

// The envelope goes as soon as it is opened, so that a large reply is not held three times while it is read.
Status Request::readSealedReply(http::Response reply, Out out) const {
  return explainRedirect([&]() -> Status {
    // The status comes first, as the body of an error reply is parsed as it stands, without being
    // opened.
    QX_TRY(checkSealedReply(reply));
    const std::optional<std::string> plain = QX_TRY(open(std::exchange(reply.Body, {})));
    // Complete JSON that is no envelope: a route that answers nothing, or a reply that is not this route's.
    if (!plain)
      return out.Wanted() ? errors::WrapValidationError(Error(kNoSealedData), "failed to Unmarshal response")
                          : Status();
    return out.Decode(*plain, Asks);
  }());
}

// A reply that a redirect brought from another server is seldom the service's, and its failure would not show why.
Status Request::explainRedirect(Status status) const {
  if (status.ok() || redirectedTo_.empty()) return status;
  return WithContext(status.error(), "the request was redirected to {}", redirectedTo_);
}

// Whether the request now has a new session and should be sent again.
Result<bool> Request::prepareRetry(const Error& failure) {
  const bool secondFactor = errors::Is(failure, errors::kMFARequired);
  // renewed_ stays set for the life of the request, so a later Do call on it gets no second
  // renewal.
  if (renewed_ || !auth_ || !(secondFactor || errors::Is(failure, errors::kUnauthorized))) return false;
  const auto reason = secondFactor ? AuthFailureReason::kSecondFactorRequired : AuthFailureReason::kSessionRefused;
  if (!auth_->Failure(*session_, reason)) return false;

  // Reset has to follow the new session, or the retry would carry the old session's ID and MAC. If
  // no session can be had, that error reaches the caller in place of the first one.
  session_ = QX_TRY(auth_->Session());
  renewed_ = true;
  Reset();
  return true;
}

// The attempt may run twice, so it has to build what it sends from the request's present state.
// Without a renewal the first failure is returned; after one, the second result stands, whatever
// it is.
Status Request::withRenewal(const std::function<Status()>& attempt) {
  const Status first = attempt();
  if (first.ok() || !QX_TRY(prepareRetry(first.error()))) return first;
  return attempt();
}

Result<std::string> Request::transferWithRenewal(const std::function<Result<http::Response>()>& exchange) {
  http::Response reply;
  QX_TRY(withRenewal([&]() -> Status {
    reply = QX_TRY(exchange());
    // Checked inside the attempt, as withRenewal sees a refused session only when its status comes
    // back as a failure. A retry overwrites the first reply.
    return checkReply(reply);
  }));
  return std::move(reply.Body);
}

}  // namespace qx::request
