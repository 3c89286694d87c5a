#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "security/crypto/secret_bytes.h"

// The textual encoding of RFC 7468.
namespace qx::sshgen {

struct PEMBlock {
  std::string_view Type;
  crypto::SecretBytes Bytes;
  std::string_view Rest;  // what follows the end line and its line break
};

// The first well-formed block; the views point into the text. Header lines are skipped.
std::optional<PEMBlock> DecodePEM(std::string_view text);

std::string EncodePEM(std::string_view type, std::string_view bytes, size_t lineLength);

std::string PEMBeginLine(std::string_view type);

}  // namespace qx::sshgen
