#include "records/model/session.h"

#include <unistd.h>

#include <algorithm>

#include "base/encoding/encoding.h"

namespace qx::model {
namespace {

constexpr uint64_t kRequestIDMask = (uint64_t{1} << 60) - 1;

Result<crypto::SecretBytes> decodeKey(std::string_view text) {
  return crypto::SecretBytes::Take(QX_TRY(base64::RelaxedBase64URLDecodeString(text)));
}

}  // namespace

Session::Session() { seedRequestID(); }

Session::Session(std::string rawURL, std::string uuid, crypto::SecretBytes rawKey, std::optional<crypto::MUK> muk,
                 std::string accountUUID, std::string userUUID)
    : RawURL(std::move(rawURL)),
      UUID(std::move(uuid)),
      RawKey(std::move(rawKey)),
      MUK(std::move(muk)),
      UserUUID(std::move(userUUID)),
      AccountUUID(std::move(accountUUID)) {
  seedRequestID();
}

void Session::seedRequestID() {
  const std::lock_guard lock(mutex_);
  requestID_ = static_cast<uint64_t>(SinceCreation() / 10ns + 1);
}

std::string Session::NextRequestID() {
  const uint64_t processByte = static_cast<uint64_t>(getpid()) & 0xFF;
  const std::lock_guard lock(mutex_);
  return std::to_string((++requestID_ << 8 | processByte) & kRequestIDMask);
}

void Session::ContinueRequestIDs(const Session& other) {
  uint64_t theirs = 0;
  {
    const std::lock_guard lock(other.mutex_);
    theirs = other.requestID_;
  }
  const std::lock_guard lock(mutex_);
  requestID_ = std::max(requestID_, theirs);
}

crypto::SymmetricKey Session::EncryptionKey() const { return crypto::ImportRawSymmetricKey(RawKey, UUID); }

void Session::SetAuthErr(Error error) {
  const std::lock_guard lock(mutex_);
  if (!authErr_) authErr_ = std::move(error);
}

std::optional<Error> Session::AuthError() const {
  const std::lock_guard lock(mutex_);
  return authErr_;
}

time::Duration Session::SinceCreation() const { return time::Time::Now() - timeCreated_; }

Status Session::GenerateThrottleToken(const ThrottleSecret& secret) {
  throttleToken_ = QX_TRY(GenerateSignedThrottleToken(secret));
  return {};
}

Result<std::string> Session::MarshalJSON() const {
  if (!MUK) return Fail("the session has no master unlock key");
  return json::Encode(SeralisedSession{
      .RawURL = RawURL,
      .UUID = UUID,
      .EncodedKey = base64::RawURLEncode(RawKey),
      .EncodedMUK = base64::RawURLEncode(MUK->Key.Key),
      .TimeCreated = timeCreated_,
      .UserUUID = UserUUID,
      .AccountUUID = AccountUUID,
  });
}

Status Session::UnmarshalJSON(std::string_view text) {
  auto stored = QX_TRY(json::Decode<SeralisedSession>(text));
  auto key = QX_TRY(decodeKey(stored.EncodedKey));
  const auto muk = QX_TRY(decodeKey(stored.EncodedMUK));

  RawURL = std::move(stored.RawURL);
  UUID = std::move(stored.UUID);
  RawKey = std::move(key);
  MUK = crypto::MUKFromRawBytes(muk);
  UserUUID = std::move(stored.UserUUID);
  AccountUUID = std::move(stored.AccountUUID);
  timeCreated_ = stored.TimeCreated;
  seedRequestID();
  return {};
}

}  // namespace qx::model
