/*
 * Feeds forged messages to a keyset made at random, through each format that it can open, and
 * requires that all are refused. A message that the keyset sealed itself must open, at the end.
 */
#include "fuzz/fuzz.h"
#include "security/crypto/keyset.h"
#include "security/paseto/paseto.h"

namespace qx::fuzz {
namespace {

const crypto::KeysetV1& ourKeyset() {
  // Built on the first call and shared by later inputs, as generating an RSA key for each would
  // slow the run.
  static const crypto::KeysetV1 keyset = [] {
    crypto::KeysetV1 made;
    made.UUID = "k";
    made.SymKey = crypto::ImportRawSymmetricKey(crypto::SecretBytes::Random(32), made.UUID);
    made.EncryptionKeyPair = Must(crypto::RSAPrivateKey::Generate(made.UUID));
    return made;
  }();
  return keyset;
}

}  // namespace

// The keys are new in every process, so no input is a message of ours, and none may open.
void Run(std::string_view input) {
  const crypto::KeysetV1& keyset = ourKeyset();
  if (const auto message = json::Decode<crypto::JweB>(input)) REQUIRE(!keyset.DecryptV1(*message));
  if (const auto message = json::Decode<crypto::Jwe>(input)) REQUIRE(!keyset.DecryptV2(*message));
  if (const auto child = json::Decode<crypto::EncryptedKeyset>(input)) {
    Ignore(child->GetEncryptedBy());
    Ignore(child->EncryptV1("plaintext"));
    REQUIRE(!child->Decrypt(keyset));
  }
  REQUIRE(!paseto::Decrypt(input, keyset.SymKey.Key, ""));
  REQUIRE(!paseto::Verify(input, keyset.SymKey.Key, ""));
  Ignore(paseto::UnverifiedFooter(input, paseto::Purpose::kLocal));

  // Without this check, a keyset that refused everything would pass the ones above.
  REQUIRE(Must(keyset.DecryptV1(Must(keyset.SymKey.EncryptV1(input)))) == input);
}

}  // namespace qx::fuzz
