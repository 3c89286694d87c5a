/*
 * Answers requests to AWS's token service with temporary credentials. For each request, handle has
 * signer check the signature and then serves GetSessionToken or AssumeRole through issue. Issued
 * credentials join the same map that signer reads, so they can sign later requests: a user can
 * trade a one-time code for a session and use that to assume a role. The private methods rely on
 * the lock that handle holds and take none themselves, since locking the mutex again would be
 * undefined.
 */
#include "sandbox/sts/sts.h"

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "sandbox/service/state.h"
#include "security/crypto/primitives.h"
#include "security/totp/totp.h"

namespace qx::sandbox {
namespace {

constexpr std::string_view kNamespace = "https://sts.amazonaws.com/doc/2011-06-15/";

Response refuse(int status, std::string_view code, std::string_view message) {
  return {
      status,
      fmt::format(R"(<ErrorResponse xmlns="{}"><Error><Code>{}</Code><Message>{}</Message></Error></ErrorResponse>)",
                  kNamespace, code, message)};
}

// Written apart from the client's signer, so that the two can disagree.
std::string expectedSignature(const Request& request, const std::string& secret, std::string_view scope,
                              std::string_view signedHeaders) {
  // The canonical request of AWS Signature Version 4. The empty line after the URI is the place of
  // the query string, which fits requests that carry their parameters in the body.
  std::string canonical = fmt::format("{}\n{}\n\n", request.Method, request.Target.RequestURI());
  // The headers follow the order in which the client listed them, as another order would give
  // another hash.
  for (const std::string& name : text::Split(signedHeaders, ";"))
    canonical += name + ":" + request.Header.Get(name) + "\n";
  canonical += fmt::format("\n{}\n{}", signedHeaders, hex::Encode(crypto::SHA256(request.Body)));

  std::string key = "AWS4" + secret;
  // Each part of the scope is signed with the result of the one before, so a scope of day, region,
  // "sts" and "aws4_request" takes four rounds. The raw bytes are passed on; only the final
  // signature is in hex.
  for (const std::string& part : text::Split(scope, "/")) key = crypto::HMACSHA256(key, part);
  return hex::Encode(
      crypto::HMACSHA256(key, fmt::format("AWS4-HMAC-SHA256\n{}\n{}\n{}", request.Header.Get("X-Amz-Date"), scope,
                                          hex::Encode(crypto::SHA256(canonical)))));
}

}  // namespace

// The handler uses this object's mutex and maps. The server is declared last in the class, so it
// is constructed after them and destroyed before them.
STS::STS(const std::optional<Certificate>& certificate)
    : server_([this](const Request& request) { return handle(request); }, certificate) {}

// A role trusts one caller, and adding the same ARN again replaces it. The caller is one of the
// two user names or the ARN of another role, so roles can be chained.
void STS::AddRole(std::string arn, std::string trustedCaller) {
  const std::lock_guard lock(mutex_);
  roles_[std::move(arn)] = std::move(trustedCaller);
}

std::string STS::Caller(std::string_view keyID, std::string_view secret, std::string_view sessionToken) const {
  const std::lock_guard lock(mutex_);
  const auto found = identities_.find(keyID);
  if (found == identities_.end()) return {};
  // A wrong secret or token gives the same empty answer as an unknown key ID.
  return found->second.Secret == secret && found->second.SessionToken == sessionToken ? found->second.Caller : "";
}

Response STS::handle(const Request& request) {
  const std::lock_guard lock(mutex_);
  // The signature is checked before the body is parsed, so a request that fails it gets this 403
  // whatever action it asks for. The pointer stays good while issue adds identities, because a
  // std::map does not move its elements.
  const Identity* identity = signer(request);
  if (identity == nullptr) return refuse(403, "SignatureDoesNotMatch", "The request's signature is not valid.");

  const auto form = url::Values::ParseLeniently(request.Body);
  const std::string action = form.Get("Action");
  // A duration that is missing or not a number becomes an hour. 900 seconds pass, 899 are refused.
  const int64_t seconds = text::ParseInt(form.Get("DurationSeconds")).value_or(3600);
  if (form.Get("Version") != "2011-06-15" || seconds < 900) return refuse(400, "ValidationError", "Invalid request.");

  if (action == "GetSessionToken") {
    // The code is tested last because takeCode uses it up: a wrong caller or serial number ends
    // the condition first and leaves the code usable.
    if (identity->Caller == kUser && form.Get("SerialNumber") == kMFASerial && takeCode(form.Get("TokenCode"))) {
      // The session gets a caller name of its own, so a role can trust the user with a code and
      // still refuse the bare user.
      return issue(action, kUserWithMFA, seconds);
    }
    return refuse(403, "AccessDenied", "The one-time code is not valid.");
  }
  if (action == "AssumeRole") {
    if (form.Get("RoleSessionName").size() < 2) return refuse(400, "ValidationError", "Invalid session name.");
    const auto role = roles_.find(form.Get("RoleArn"));
    // The new session goes by the role's ARN. An unknown role and one that trusts somebody else
    // get the same refusal.
    if (role != roles_.end() && role->second == identity->Caller) return issue(action, role->first, seconds);
    return refuse(403, "AccessDenied", "The caller may not assume this role.");
  }
  return refuse(400, "InvalidAction", "No such action.");
}

const STS::Identity* STS::signer(const Request& request) const {
  const std::string header = request.Header.Get("Authorization");
  // Takes the text between a name and the next comma: from "SignedHeaders=host;x-amz-date,
  // Signature=ab", the name "SignedHeaders=" gives "host;x-amz-date". The header is kept in a
  // local variable because views into it are used down to the end.
  const auto part = [&](std::string_view name) { return text::Cut(text::Cut(header, name).After, ",").Before; };
  const auto [keyID, scope, hasScope] = text::Cut(part("AWS4-HMAC-SHA256 Credential="), "/");
  const auto found = identities_.find(keyID);
  if (found == identities_.end()) return nullptr;
  const Identity& identity = found->second;

  const std::string stamp = request.Header.Get("X-Amz-Date");
  const time::Time sent = time::Time::Parse("%Y%m%dT%H%M%SZ", stamp).value_or({});
  const std::string host = request.Header.Get("Host");
  // The host "sts.us-east-1.amazonaws.com" gives "us-east-1", so a scope signed for another region
  // does not match.
  const std::string_view region = text::Cut(text::TrimPrefix(host, "sts."), ".").Before;
  const std::string_view signedHeaders = part("SignedHeaders=");
  // The request may be up to five minutes early or late, and the day in the scope must be that of
  // its own time stamp. The host has to be among the signed headers, since the region is derived
  // from it. The signature comes last and is computed only if the rest holds.
  const bool valid = std::chrono::abs(time::Time::Now() - sent) < 5min &&
                     scope == fmt::format("{}/{}/sts/aws4_request", stamp.substr(0, 8), region) &&
                     request.Header.Get("X-Amz-Security-Token") == identity.SessionToken &&
                     text::Contains(signedHeaders, "host") &&
                     part("Signature=") == expectedSignature(request, identity.Secret, scope, signedHeaders);
  return valid ? &identity : nullptr;
}

bool STS::takeCode(const std::string& code) {
  const totp::Generator device = *totp::NewGeneratorFromSecret(kTOTPSecret);
  const int64_t now = time::Time::Now().Unix();
  // The code for now or for 30 seconds ago will do, which allows for a code typed as it changes.
  // Only a matching code is inserted, and the insertion fails if it was used before.
  return (code == *device.Generate(now) || code == *device.Generate(now - 30)) && usedCodes_.insert(code).second;
}

Response STS::issue(std::string_view action, std::string caller, int64_t seconds) {
  // Like AWS's own temporary key IDs, this one starts with "ASIA" and has 20 characters, 4 + 16.
  const std::string keyID = "ASIA" + NewUpperCaseID().substr(0, 16);
  // The secret ends in "/+", so a client has to carry these characters through unchanged. The
  // caller's name is moved away here and must not be read afterwards.
  const Identity& issued = identities_[keyID] = {NewID() + "/+", base64::Encode(NewID()), std::move(caller)};
  const time::Time expiry = time::Time::Now().UTC() + std::chrono::seconds(seconds);
  // The action names the elements, so "AssumeRole" gives AssumeRoleResponse around
  // AssumeRoleResult.
  return {.Body = fmt::format(R"(<{0}Response xmlns="{1}">
  <{0}Result>
    <Credentials>
      <AccessKeyId>{2}</AccessKeyId>
      <SecretAccessKey>{3}</SecretAccessKey>
      <SessionToken>{4}</SessionToken>
      <Expiration>{5}</Expiration>
    </Credentials>
  </{0}Result>
</{0}Response>)",
                              action, kNamespace, keyID, issued.Secret, issued.SessionToken, expiry.RFC3339())};
}

}  // namespace qx::sandbox
