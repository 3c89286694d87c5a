#include "security/paseto/paseto.h"

#include "base/encoding/encoding.h"
#include "base/json/record.h"
#include "base/text/strings.h"
#include "security/random/random.h"

namespace qx::paseto {
namespace {

constexpr std::string_view kLocalHeader = "v4.local.";
constexpr std::string_view kPublicHeader = "v4.public.";
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 32;
constexpr size_t kTagSize = 32;
constexpr size_t kSignatureSize = 64;

// The standard's pre-authentication encoding, under which no two lists of pieces give the same bytes.
std::string pae(std::initializer_list<std::string_view> pieces) {
  std::string encoded;
  const auto appendSize = [&](uint64_t size) {
    for (int shift = 0; shift < 64; shift += 8) encoded += static_cast<char>(size >> shift);
  };
  appendSize(pieces.size());
  for (const std::string_view piece : pieces) {
    appendSize(piece.size());
    encoded += piece;
  }
  return encoded;
}

struct Envelope {
  std::string Body;
  std::string Footer;
};

std::string serialize(std::string_view header, std::string_view body, std::string_view footer) {
  return fmt::format("{}{}{}{}", header, base64::RawURLEncode(body), footer.empty() ? "" : ".",
                     base64::RawURLEncode(footer));
}

Result<Envelope> parse(std::string_view text, Purpose purpose) {
  const bool local = purpose == Purpose::kLocal;
  const std::string_view header = local ? kLocalHeader : kPublicHeader;
  if (!text.starts_with(header)) return Fail("invalid token: it does not begin with {}", Quote(header));
  const text::Halves parts = text::Cut(text.substr(header.size()), ".");
  Envelope envelope;
  envelope.Body = QX_TRY(base64::RawURLDecode(parts.Before), "invalid token");
  envelope.Footer = QX_TRY(base64::RawURLDecode(parts.After), "invalid token footer");
  if (envelope.Body.size() < (local ? kNonceSize + kTagSize : kSignatureSize))
    return Fail("invalid token: it is too short");
  // The decoder forgives stray bits and line breaks, but a token has only one spelling.
  if (serialize(header, envelope.Body, envelope.Footer) != text) return Fail("invalid token: it is not canonical");
  return envelope;
}

Result<Token> makeToken(std::string_view claims, std::string footer) {
  Token token{.Footer = std::move(footer)};
  QX_TRY(json::DecodeInto(claims, token.Claims), "invalid token claims");
  return token;
}

Status checkKey(std::string_view key) {
  if (key.size() != kKeySize) return Fail("a v4.local key has {} bytes, not {}", kKeySize, key.size());
  return {};
}

std::string applyStream(std::string_view key, std::string_view nonce, std::string_view data) {
  const crypto::SecretBytes derived = crypto::BLAKE2b(key, fmt::format("paseto-encryption-key{}", nonce), 56);
  return crypto::XChaCha20(derived.View().substr(0, kKeySize), derived.View().substr(kKeySize), data);
}

crypto::SecretBytes localTag(std::string_view key, std::string_view nonce, std::string_view ciphertext,
                             std::string_view footer, std::string_view implicit) {
  const crypto::SecretBytes tagKey = crypto::BLAKE2b(key, fmt::format("paseto-auth-key-for-aead{}", nonce), kKeySize);
  return crypto::BLAKE2b(tagKey, pae({kLocalHeader, nonce, ciphertext, footer, implicit}), kTagSize);
}

}  // namespace

void Token::SetString(std::string_view claim, std::string_view value) { Claims[std::string(claim)] = value; }
void Token::SetTime(std::string_view claim, time::Time value) { SetString(claim, value.RFC3339()); }
void Token::SetBytes(std::string_view claim, std::string_view value) { SetString(claim, base64::Encode(value)); }

Result<std::string> Token::GetString(std::string_view claim) const {
  const auto found = Claims.find(claim);
  if (found == Claims.end()) return Fail("the token has no claim {}", Quote(claim));
  const std::string* value = found->second.IfString();
  if (value == nullptr) return Fail("the token's claim {} is not a string", Quote(claim));
  return *value;
}

Result<time::Time> Token::GetTime(std::string_view claim) const {
  const std::string value = QX_TRY(GetString(claim));
  return QX_TRY(time::Time::ParseRFC3339(value), "invalid claim {}", Quote(claim));
}

Result<std::string> Token::GetBytes(std::string_view claim) const {
  const std::string value = QX_TRY(GetString(claim));
  return QX_TRY(base64::Decode(value), "invalid claim {}", Quote(claim));
}

Status Token::CheckNotExpired(time::Time now) const {
  if (QX_TRY(GetTime("exp")) < now) return ErrExpired;
  return {};
}

Status Token::CheckAudience(std::string_view audience) const {
  const std::string found = QX_TRY(GetString("aud"));
  if (crypto::ConstantTimeEqual(found, audience)) return {};
  return Fail("expected a token for the audience {}, found {}", Quote(audience), Quote(found));
}

Status Token::CheckIssuer(std::string_view issuer) const {
  const std::string found = QX_TRY(GetString("iss"));
  if (crypto::ConstantTimeEqual(found, issuer)) return {};
  return Fail("expected a token from the issuer {}, found {}", Quote(issuer), Quote(found));
}

Status Token::CheckValidAt(time::Time now) const {
  if (QX_TRY(GetTime("iat")) > now) return Fail("the ValidAt time is before this token was issued");
  if (QX_TRY(GetTime("nbf")) > now) return Fail("the ValidAt time is before this token's not before time");
  if (QX_TRY(GetTime("exp")) < now) return Fail("the ValidAt time is after this token expires");
  return {};
}

std::string Sign(const Token& token, const SecretKey& key, std::string_view implicit) {
  const std::string claims = json::Encode(token.Claims);
  return serialize(kPublicHeader, claims + key.Sign(pae({kPublicHeader, claims, token.Footer, implicit})),
                   token.Footer);
}

Result<Token> Verify(std::string_view text, std::string_view publicKey, std::string_view implicit) {
  const Envelope envelope = QX_TRY(parse(text, Purpose::kPublic));
  const std::string_view body = envelope.Body;
  const std::string_view claims = body.substr(0, body.size() - kSignatureSize);
  const std::string_view signature = body.substr(claims.size());
  if (!crypto::Ed25519Verify(publicKey, pae({kPublicHeader, claims, envelope.Footer, implicit}), signature)) {
    return Fail("invalid token signature");
  }
  return makeToken(claims, envelope.Footer);
}

Result<std::string> Encrypt(const Token& token, std::string_view key, std::string_view implicit) {
  QX_TRY(checkKey(key));
  const std::string nonce = random::NBytes(kNonceSize);
  const std::string ciphertext = applyStream(key, nonce, crypto::SecretBytes::Take(json::Encode(token.Claims)));
  const crypto::SecretBytes tag = localTag(key, nonce, ciphertext, token.Footer, implicit);
  return serialize(kLocalHeader, fmt::format("{}{}{}", nonce, ciphertext, tag.View()), token.Footer);
}

Result<Token> Decrypt(std::string_view text, std::string_view key, std::string_view implicit) {
  QX_TRY(checkKey(key));
  const Envelope envelope = QX_TRY(parse(text, Purpose::kLocal));
  const std::string_view body = envelope.Body;
  const std::string_view nonce = body.substr(0, kNonceSize);
  const std::string_view ciphertext = body.substr(kNonceSize, body.size() - kNonceSize - kTagSize);
  const std::string_view tag = body.substr(body.size() - kTagSize);
  if (!crypto::ConstantTimeEqual(tag, localTag(key, nonce, ciphertext, envelope.Footer, implicit))) {
    return crypto::ErrAuthentication;
  }
  return makeToken(crypto::SecretBytes::Take(applyStream(key, nonce, ciphertext)), envelope.Footer);
}

Result<std::string> UnverifiedFooter(std::string_view text, Purpose purpose) {
  return QX_TRY(parse(text, purpose)).Footer;
}

}  // namespace qx::paseto
