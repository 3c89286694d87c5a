#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result/result.h"
#include "security/crypto/message.h"
#include "security/crypto/secret_bytes.h"

// What keysets' private keys opened. Each message of a keyset or vault key costs an RSA decryption, so its plaintext is
// kept, sealed, where the next command finds it (velmo/api/sealer.h), and taken from there for that very key and
// message.
namespace qx::crypto {

struct Keyset;

// Plaintexts by a digest of the key that opened them and of the message. Safe from any thread.
class Openings {
 public:
  Openings();
  Openings(Openings&&) noexcept;
  Openings& operator=(Openings&&) noexcept;
  ~Openings();

  // The digest under which an opening of the message with the keyset's RSA key is kept; nothing for a message that
  // the keyset opens without it.
  static std::optional<std::string> EntryOf(const Keyset& key, const JweB& message);
  static std::string EntryOf(const Keyset& key, const Jwe& message);

  std::optional<SecretBytes> Find(std::string_view entry) const;
  void Note(std::string entry, std::string_view plaintext);

  // Whether any was noted since it was made or unpacked: then its copy is worth keeping anew.
  bool Grew() const;

  // For sealing, and back. A copy that does not unpack fails.
  SecretBytes Pack() const;
  static Result<Openings> Unpack(std::string_view packed);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The keyset with `openings` before it: a message that costs an RSA decryption is taken from there when it is held,
// and noted there once the keyset has opened it. Other messages go to the keyset alone. Both must outlive it.
class Remembering final : public Decryptor {
 public:
  Remembering(const Keyset& key, Openings& openings) : key_(key), openings_(openings) {}

  Result<std::string> DecryptV1(const JweB& message) const override;
  Result<std::string> DecryptV2(const Jwe& message) const override;
  const std::string& KeyID() const override;

 private:
  Result<std::string> remembered(std::string entry, const std::function<Result<std::string>()>& open) const;

  const Keyset& key_;
  Openings& openings_;
};

}  // namespace qx::crypto
