#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"

// SSH keys: making them, and writing them as OpenSSH does.
namespace qx::sshgen {

enum class SSHKeyType { kEd25519 = 0, kRSA = 1 };

// "ed25519" or "rsa", in any case.
Result<SSHKeyType> KeyType(std::string_view word);

struct KeyPair {
  std::string PrivateKey;   // PKCS#8 in PEM
  std::string PublicKey;    // an authorized_keys line, without comment or line break
  std::string Fingerprint;  // "SHA256:..."
  std::string Type;         // "ed25519" or "rsa"
  int Length = 0;           // bits of an RSA key
};

// RSA keys have 2048, 3072 or 4096 bits; Ed25519 ignores the length.
Result<KeyPair> New(SSHKeyType type, int length);

// The pair of an RSA or Ed25519 private key in PEM, as PKCS#8 or PKCS#1.
Result<KeyPair> Parse(std::string_view pem);

// Such a key in the unencrypted OpenSSH format; a text that already begins that way is returned unchanged. The check
// value is derived from the item's id, so that an item always exports the same text.
Result<std::string> GetOpenSSHPrivateKey(std::string_view pem, std::string_view itemID);

}  // namespace qx::sshgen
