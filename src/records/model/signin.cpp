#include "records/model/signin.h"

#include <algorithm>

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/url/url.h"
#include "security/crypto/account_srp.h"
#include "security/crypto/muk.h"
#include "security/crypto/primitives.h"

namespace qx::model {
namespace {

constexpr std::string_view kStatusTexts[] = {"", "ok", "device-not-registered", "device-deleted"};

std::string hashPair(std::string_view first, std::string_view second) {
  return base64::RawURLEncode(crypto::SHA256(crypto::SHA256(first) + crypto::SHA256(second)));
}

bool consistsOf(std::string_view name, std::string_view punctuation) {
  return !name.empty() &&
         std::ranges::all_of(name, [&](char c) { return text::IsAsciiAlnum(c) || text::Contains(punctuation, c); });
}

std::string normalized(std::string_view address) {
  return (text::Contains(address, "://") ? "" : "https://") + text::ToLower(address);
}

}  // namespace

std::string_view String(LookupStatus status) { return kStatusTexts[static_cast<size_t>(status)]; }

LookupStatus GetAuthResponse::Status() const {
  const auto found = std::ranges::find(kStatusTexts, StatusText);
  return found != std::end(kStatusTexts) ? static_cast<LookupStatus>(found - kStatusTexts) : LookupStatus::kUnknown;
}

std::string GetAuthResponse::ClientVerifyHash() const { return hashPair(AccountKeyUUID, SessionID); }
std::string GetAuthResponse::ServerVerifyHash() const { return hashPair(SessionID, ClientVerifyHash()); }

crypto::UserAuth AuthRegistration::UserAuth() const {
  return {.Method = Method, .AlgString = Alg, .Iterations = Iterations, .Salt = Salt};
}

Result<AuthRegistration> NewAuthRegistration(std::string_view email, std::string_view password,
                                             const crypto::SecretKey& secretKey) {
  AuthRegistration registration{
      .Method = std::string(crypto::kDefaultSRPMethod),
      .Alg = std::string(crypto::kPBES2gHS256),
      .Iterations = crypto::kDefaultIterations,
      .Salt = crypto::GenerateP2S(),
  };
  registration.V =
      QX_TRY(crypto::VerifierForEmailPasswordAccountKeyUserAuth(email, password, secretKey, registration.UserAuth()))
          .Hex();
  return registration;
}

std::string TransformServerURLWithNewDomain(std::string_view address, std::string_view newDomain) {
  if (!consistsOf(newDomain, "-_.")) return std::string(address);
  auto server = url::Parse(normalized(address));
  if (!server) return text::ToLower(address);

  const std::string name = server->Hostname();
  const std::string port = server->Port();
  server->Host = std::string(newDomain) + name.substr(std::min(name.find('.'), name.size()));
  if (!port.empty()) server->Host += ":" + port;
  return server->String();
}

std::string TransformServerURLWithNewHost(std::string_view address, std::string_view newHost) {
  if (!consistsOf(newHost, "-_.~!$&'()*+,;=:[]<>\"")) return std::string(address);
  auto server = url::Parse(normalized(address));
  const auto target = url::Parse(fmt::format("https://{}", newHost));
  if (!server || !target) return normalized(address);

  server->Host = text::TrimSuffix(target->Host, ":");
  return server->String();
}

}  // namespace qx::model
