/*
 * Keeps the plaintexts of messages opened with RSA in a map behind a mutex, under a SHA-256 of the
 * key pair and the message. Remembering looks there first, asks the keyset on a miss and notes the
 * plaintext if that succeeds. Pack and Unpack turn the map into one run of fields and back.
 */
#include "security/crypto/openings.h"

#include <mutex>

#include "base/json/record.h"
#include "platform/rpc/frame.h"
#include "security/crypto/keyset.h"
#include "security/crypto/primitives.h"

namespace qx::crypto {

struct Openings::State {
  mutable std::mutex Mutex;
  std::map<std::string, SecretBytes, std::less<>> Entries;
  bool Grew = false;
};

Openings::Openings() : state_(std::make_unique<State>()) {}
// Defined here, where State is complete. A moved-from object has a null state_, so it can only be
// assigned to or destroyed.
Openings::Openings(Openings&&) noexcept = default;
Openings& Openings::operator=(Openings&&) noexcept = default;
Openings::~Openings() = default;

namespace {

// The RSA key's public numbers name it: a plaintext counts only for the very key pair that gave it, and for the very
// message, every member of it.
std::string entryOf(const Keyset& key, uint32_t form, std::string_view message) {
  const RSAPrivateKey& pair = key.EncryptionKeyPair;
  // The form is 1 for a JweB and 2 for a Jwe, which keeps the two types apart in the digest.
  return SHA256(rpc::Packer().Field(key.UUID).Field(pair.N).Field(pair.E).Number(form).Rest(message).Take());
}

}  // namespace

std::optional<std::string> Openings::EntryOf(const Keyset& key, const JweB& message) {
  // A keyset of version 1 opens its own symmetric messages with AES, which costs nothing worth keeping.
  if (message.Enc != kRSAOAEP && message.Enc != kRSAOAEP256) return std::nullopt;
  return entryOf(key, 1, json::Encode(message));
}

std::string Openings::EntryOf(const Keyset& key, const Jwe& message) { return entryOf(key, 2, json::Encode(message)); }

std::optional<SecretBytes> Openings::Find(std::string_view entry) const {
  const std::lock_guard lock(state_->Mutex);
  const auto found = state_->Entries.find(entry);
  if (found == state_->Entries.end()) return std::nullopt;
  // Copied while the lock is held, because another thread's Note may replace the value once it is
  // released.
  return found->second;
}

void Openings::Note(std::string entry, std::string_view plaintext) {
  const std::lock_guard lock(state_->Mutex);
  state_->Entries.insert_or_assign(std::move(entry), SecretBytes(plaintext));
  // Set even when the entry was there before: it tells that Note ran, not that the map has more
  // entries.
  state_->Grew = true;
}

bool Openings::Grew() const {
  const std::lock_guard lock(state_->Mutex);
  return state_->Grew;
}

SecretBytes Openings::Pack() const {
  rpc::Packer packed;
  const std::lock_guard lock(state_->Mutex);
  // Each digest is followed by its plaintext, and Unpack reads the fields back in that
  // alternation.
  for (const auto& [entry, plaintext] : state_->Entries) packed.Field(entry).Field(plaintext);
  return SecretBytes::Take(packed.Take());
}

Result<Openings> Openings::Unpack(std::string_view packed) {
  Openings openings;
  for (rpc::Unpacker entries(packed); !entries.Rest().empty();) {
    const std::string_view entry = QX_TRY(entries.Field());
    // Stored without Note, so that Grew stays false for a copy just unpacked. The object is still
    // local, so no lock is needed.
    openings.state_->Entries.insert_or_assign(std::string(entry), SecretBytes(QX_TRY(entries.Field())));
  }
  return openings;
}

Result<std::string> Remembering::remembered(std::string entry, const std::function<Result<std::string>()>& open) const {
  if (std::optional<SecretBytes> found = openings_.Find(entry)) return std::string(found->View());
  // No lock is held while this runs: two threads that miss together both pay for the decryption,
  // and the later Note overwrites the earlier. A failure is not kept, so the next call tries
  // again.
  Result<std::string> opened = open();
  if (opened) openings_.Note(std::move(entry), *opened);
  return opened;
}

Result<std::string> Remembering::DecryptV1(const JweB& message) const {
  const auto open = [&] { return key_.DecryptV1(message); };
  std::optional<std::string> entry = Openings::EntryOf(key_, message);
  return entry ? remembered(*std::move(entry), open) : open();
}

Result<std::string> Remembering::DecryptV2(const Jwe& message) const {
  return remembered(Openings::EntryOf(key_, message), [&] { return key_.DecryptV2(message); });
}

const std::string& Remembering::KeyID() const { return key_.KeyID(); }

}  // namespace qx::crypto
