#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/record.h"
#include "base/result/result.h"
#include "base/time/time.h"
#include "records/model/throttle.h"
#include "security/crypto/muk.h"
#include "security/crypto/secret_bytes.h"

namespace qx::model {

// A session as its file holds it.
struct SeralisedSession {
  std::string RawURL;
  std::string UUID;
  std::string EncodedKey;
  std::string EncodedMUK;
  time::Time TimeCreated;
  std::string UserUUID;
  std::string AccountUUID;

  static void Describe(auto& self, auto& field) {
    field("rawUrl", self.RawURL);
    field("uuid", self.UUID);
    field("encodedKey", self.EncodedKey);
    field("encodedMuk", self.EncodedMUK);
    field("timeCreated", self.TimeCreated);
    field("userUUID", self.UserUUID);
    field("accountUUID", self.AccountUUID);
  }
};

// An authenticated session with the account service, shared by all requests of a command. Request IDs and the recorded
// failure are safe from any thread; set everything else before the session is shared.
class Session {
 public:
  Session();
  Session(std::string rawURL, std::string uuid, crypto::SecretBytes rawKey, std::optional<crypto::MUK> muk,
          std::string accountUUID, std::string userUUID);

  std::string RawURL;
  std::string UUID;
  crypto::SecretBytes RawKey;
  std::optional<crypto::MUK> MUK;  // absent, like the two IDs, until sign-in is complete
  std::string UserUUID;
  std::string AccountUUID;

  // In decimal. IDs count from the session's age and end in a byte of the process ID, so that processes which share a
  // session do not repeat each other's.
  std::string NextRequestID();
  // Goes on from the other's IDs where they are ahead, so that two records of one session repeat none of each other's
  // that came before.
  void ContinueRequestIDs(const Session& other);

  // The key under which requests and replies are sealed.
  crypto::SymmetricKey EncryptionKey() const;

  // Only the first failure is kept.
  void SetAuthErr(Error error);
  std::optional<Error> AuthError() const;

  time::Duration SinceCreation() const;

  // Only service accounts have a throttling token. It is never stored: each process makes its own.
  bool HasThrottleToken() const { return !throttleToken_.empty(); }
  const std::string& GetThrottleToken() const { return throttleToken_; }
  Status GenerateThrottleToken(const ThrottleSecret& secret);

  // The text holds both keys in the clear. Writing fails without a master unlock key; a failed read changes nothing.
  Result<std::string> MarshalJSON() const;
  Status UnmarshalJSON(std::string_view text);

  // Holds up NextRequestID, SetAuthErr and AuthError, on the holder's thread too.
  void Lock() { mutex_.lock(); }
  bool TryLock() { return mutex_.try_lock(); }
  void Unlock() { mutex_.unlock(); }

 private:
  void seedRequestID();

  time::Time timeCreated_ = time::Time::Now();
  std::string throttleToken_;

  mutable std::mutex mutex_;
  uint64_t requestID_ = 0;
  std::optional<Error> authErr_;
};

}  // namespace qx::model
