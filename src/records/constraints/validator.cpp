#include "records/constraints/validator.h"

#include <algorithm>

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/url/url.h"
#include "core/uuid/uuid.h"
#include "security/crypto/primitives.h"

namespace qx::constraints {
namespace {

constexpr size_t kUUIDLength = 26;

bool isLabel(std::string_view label) {
  const auto allowed = [](char c) { return text::IsAsciiAlnum(c) || c == '-' || c == '_'; };
  return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
         std::ranges::all_of(label, allowed);
}

// The host names of RFC 1035, with "_" allowed. Digits and dots alone would be an address.
bool isDomainName(std::string_view name) {
  name = text::TrimSuffix(name, ".");
  return name.size() <= 253 && std::ranges::all_of(text::Split(name, "."), isLabel) &&
         !text::ContainsOnly(name, "0123456789.");
}

}  // namespace

void Validator::AddProblem(Error problem) { problems_.push_back(std::move(problem)); }

bool Validator::Refuse(std::string problem) {
  AddProblem(Error(std::move(problem)));
  return false;
}

std::string Validator::String() const {
  std::vector<std::string> texts;
  for (const Error& problem : problems_) texts.push_back(problem.Message());
  return text::Join(texts, ", ");
}

bool Validator::ValidateDomain(std::string_view domain) {
  if (domain.empty()) return true;
  return isDomainName(domain) ? Ok() : Refuse("domain invalid");
}

bool Validator::ValidateDomainWithProtocol(std::string_view address) {
  const auto parsed = url::Parse(address);
  if (!parsed) return Refuse("bridge address is not a valid url");
  if (parsed->Scheme != "https") return Refuse("bridge address is insecure");
  if (parsed->Host.empty()) return Refuse("bridge address does not have a host");
  if ("https://" + parsed->Host != address) return Refuse("bridge address contains more than a domain and a protocol");
  return true;
}

bool Validator::ValidDeviceUUID(std::string_view id) { return uuid::IsShort(id); }

bool Validator::ValidateEmail(std::string_view email) {
  const auto refuse = [&](std::string_view problem) {
    return Refuse(fmt::format("{}: {}", problem, QuoteASCII(email)));
  };
  if (email.empty()) return Refuse("email is empty");
  if (email.size() < 6) return Refuse("email length is too small. Minimum size is 6 characters");
  if (email.size() > 255) return Refuse("email length is too large. Maximum size is 255 characters");
  if (!text::Contains(email, '.')) return refuse("email must contain a '.'");
  const auto [mailbox, domain, found] = text::Cut(email, "@");
  if (!found) return refuse("email must contain a '@''");
  if (text::Contains(domain, '@')) return refuse("email does not have exactly 1 @");
  if (mailbox.empty()) return refuse("email is missing mailbox name portion of email address");
  if (domain.empty()) return refuse("email is missing domain portion of email address");
  return true;
}

bool Validator::ValidateJweB(const std::optional<crypto::JweB>& message) {
  if (!message || *message == crypto::JweB{}) return Refuse("encCredentials are nil");
  if (message->Enc != crypto::kA256GCM) return Refuse("enc has invalid value");
  if (message->Data.empty()) return Refuse("data is empty");
  if (!base64::RelaxedBase64URLDecodeString(message->Data)) {
    return Refuse("data is not a valid Base64 URL encoded string");
  }
  const auto nonce = base64::RelaxedBase64URLDecodeString(message->IV);
  if (!nonce) return Refuse("iv is not a valid Base64 URL encoded string");
  if (nonce->size() != crypto::kGCMNonceSize) return Refuse("iv length is not valid");
  if (message->KID.empty()) return Refuse("kid is empty");
  if (message->Cty != crypto::kContentType) return Refuse("cty has invalid value");
  return Ok();
}

bool Validator::ValidateClientOrServerUUID(std::string_view uuid) {
  if (uuid.size() != kUUIDLength) return Refuse("invalid uuid length");
  for (char32_t rune : text::ToRunes(uuid)) {
    if (!text::IsAsciiAlnum(rune)) return Refuse(fmt::format("invalid rune: '{}'", QuoteRune(rune)));
  }
  return true;
}

std::string QuoteASCII(std::string_view text) {
  std::string quoted;
  for (const uint32_t rune : text::ToRunes(Quote(text))) {
    if (rune < 0x80) {
      quoted += static_cast<char>(rune);
    } else {
      quoted += rune < 0x10000 ? fmt::format("\\u{:04x}", rune) : fmt::format("\\U{:08x}", rune);
    }
  }
  return quoted;
}

}  // namespace qx::constraints
