#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/cli/value.h"
#include "security/spg/spg.h"
#include "security/sshgen/sshgen.h"

namespace qx::flag {

// A password recipe: character classes and at most one length, such as "letters,digits,20".
class PasswordGenerationChoices final : public cli::Value {
 public:
  // What the flag stands for when it is given alone.
  static constexpr std::string_view kBare = "recipe";

  Status Set(std::string_view text) override;
  std::string String() const override { return {}; }
  std::string_view Type() const override { return {}; }

  std::vector<std::string> DefaultClasses = {"letters", "digits", "symbols"};
  int DefaultLength = 32;
  std::string GeneratedPassword;  // for the command to fill
  spg::CharRecipe Recipe;
  bool IsChanged = false;
};

// "ed25519", or "rsa" with an optional length, such as "rsa-3072".
class SSHGenerationChoices final : public cli::Value {
 public:
  Status Set(std::string_view text) override;
  std::string String() const override { return "Ed25519"; }
  std::string_view Type() const override { return {}; }

  sshgen::SSHKeyType KeyType = sshgen::SSHKeyType::kEd25519;
  int KeyLength = 0;  // 0 when none was given
  bool IsChanged = false;
};

}  // namespace qx::flag
