/*
 * Creates users on a SCIM bridge and switches them between active and inactive. Each operation
 * encodes a request record, passes it to send, which adds the headers and the token, and then
 * judges the status itself. Any other status goes through refusal, which adds the bridge's own
 * explanation if there is one. Text from the bridge passes through text::ForeignLine before it is
 * returned or put into a message.
 */
#include "peers/scim/client.h"

#include "base/json/record.h"
#include "base/text/quote.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/url/url.h"
#include "peers/user_agent.h"
#include "platform/http/transport.h"

namespace qx::scim {
namespace {

struct PostRequest {
  std::vector<std::string> Schemas = {"urn:ietf:params:scim:schemas:core:2.0:User"};
  std::string UserName;
  std::string DisplayName;
  std::string PreferredLanguage;
  bool Active = true;

  static void Describe(auto& self, auto& field) {
    field("schemas", self.Schemas);
    field("userName", self.UserName);
    field("displayName", self.DisplayName);
    field("preferredLanguage", self.PreferredLanguage);
    field("active", self.Active);
  }
};

// Adds only the wire names to User, where userName is the email address. As it has no fields of
// its own, the conversion to User in Create loses nothing.
struct PostResponse : User {
  static void Describe(auto& self, auto& field) {
    field("id", self.ID);
    field("userName", self.Email);
    field("displayName", self.Name);
  }
};

// The defaults replace the active attribute, so a caller sets only Value. For false, the operation
// is {"op": "replace", "path": "active", "value": false}.
struct PatchOperation {
  std::string Op = "replace";
  std::string Path = "active";
  bool Value = false;

  static void Describe(auto& self, auto& field) {
    field("op", self.Op);
    field("path", self.Path);
    field("value", self.Value);
  }
};

struct PatchRequest {
  std::vector<std::string> Schemas = {"urn:ietf:params:scim:api:messages:2.0:PatchOp"};
  std::vector<PatchOperation> Operations;

  static void Describe(auto& self, auto& field) {
    field("schemas", self.Schemas);
    // The capital letter is SCIM's own spelling of this attribute.
    field("Operations", self.Operations);
  }
};

struct ErrorResponse {
  std::string Detail;

  static void Describe(auto& self, auto& field) { field("detail", self.Detail); }
};

Error refusal(std::string_view action, const http::Response& reply) {
  // A body that is not valid JSON counts as one without detail, and the message then ends after
  // the status.
  const std::string detail = text::ForeignLine(json::Decode<ErrorResponse>(reply.Body).value_or({}).Detail);
  return Fail("{} user failed with status {}{}", action, reply.StatusCode, detail.empty() ? "" : ": " + detail);
}

}  // namespace

Client::Client(std::string_view baseURL, std::string token, http::Client http)
    : baseURL_(text::TrimSuffix(baseURL, "/")), token_(std::move(token)), http_(std::move(http)) {
  // The 200 of a GET would pass for a change that was never made.
  http_.KeepsMethod = true;
}

Result<User> Client::Create(std::string_view name, std::string_view email, std::string_view language) const {
  // The email address serves as the userName, which Create later compares with the one in the
  // reply.
  const PostRequest request{
      .UserName = std::string(email), .DisplayName = std::string(name), .PreferredLanguage = std::string(language)};
  const http::Response reply = QX_TRY(send("POST", "/Users", json::Encode(request)), "create user request failed");
  if (reply.StatusCode != 200 && reply.StatusCode != 201) return refusal("create", reply);
  // A body that cannot be decoded fails the call, although the status has already reported
  // success. An empty userName is accepted below, and so is one that differs only in case.
  User user = QX_TRY(json::Decode<PostResponse>(reply.Body), "failed to parse response");
  // The reply for another address is another creation's, which leaves unknown whether the bridge made this one.
  if (!user.Email.empty() && !text::EqualFold(user.Email, email)) {
    return http::InDoubt(
        Fail("the SCIM bridge answered the creation of the user whose userName is {} with a user whose "
             "userName is {}",
             Quote(email), Quote(text::ForeignLine(user.Email))));
  }
  // Done after the comparison, which has to see the address as the bridge sent it.
  for (std::string* text : {&user.ID, &user.Name, &user.Email}) *text = text::ForeignLine(*text);
  return user;
}

Status Client::setActive(std::string_view action, std::string_view userID, bool active) const {
  const PatchRequest request{.Operations = {{.Value = active}}};
  // Escaping keeps the ID within one path segment: a/b is sent as a%2Fb and cannot lead to another
  // resource.
  const http::Response reply = QX_TRY(send("PATCH", "/Users/" + url::PathEscape(userID), json::Encode(request)),
                                      "{} user request failed", action);
  if (reply.StatusCode != 200) return refusal(action, reply);
  return {};
}

// Fails only if no reply was obtained. A reply with an error status is returned as a success, so
// each caller must check StatusCode.
Result<http::Response> Client::send(std::string method, std::string_view path, std::string body) const {
  http::Request request{.Method = std::move(method), .URL = baseURL_ + std::string(path), .Body = std::move(body)};
  // The parsed URL is not kept. This only makes a malformed address fail with its own message
  // before anything is sent.
  QX_TRY(url::Parse(request.URL), "failed to create request");
  request.Header.Set("Content-Type", "application/scim+json");
  request.Header.Set("Authorization", "Bearer " + token_);
  request.Header.Set("User-Agent", peers::UserAgent());
  return QX_TRY(http_.Do(std::move(request)), "request failed");
}

}  // namespace qx::scim
