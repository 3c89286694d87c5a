#include "terminal/flag/generation.h"

#include <optional>

#include "base/text/pattern.h"
#include "base/text/strings.h"
#include "state/ask/recipe.h"

namespace qx::flag {

Status PasswordGenerationChoices::Set(std::string_view text) {
  IsChanged = true;
  std::vector<std::string> classes;
  std::optional<int> length;
  for (const std::string& part : text::Split(text == kBare ? "letters,digits,symbols,32" : text, ",")) {
    const Result<int64_t> number = text::ParseInt(part);
    if (!number.ok()) {
      classes.push_back(part);
      continue;
    }
    if (length) return Fail("Length can only be set to one value");
    if (*number < 1 || *number > 64) return Fail("Length must be between 1 and 64");
    length = static_cast<int>(*number);
  }
  Recipe = QX_TRY(ask::NewPasswordRecipe(length.value_or(DefaultLength), classes.empty() ? DefaultClasses : classes));
  return {};
}

Status SSHGenerationChoices::Set(std::string_view text) {
  static const text::Pattern choice("(?i)^(ed25519)$|^(rsa)[,:-]?(2048|3072|4096)?$");
  IsChanged = true;
  const std::optional<text::Pattern::Groups> groups = choice.Find(text);
  if (!groups) return Fail("invalid SSH key type, must be Ed25519 or RSA, with key length 2048, 3072 or 4096 for RSA");
  const Result<sshgen::SSHKeyType> type = sshgen::KeyType((*groups)[1].empty() ? (*groups)[2] : (*groups)[1]);
  if (!type.ok()) return Fail("invalid SSH key type");
  KeyType = *type;
  KeyLength = static_cast<int>(text::ParseInt((*groups)[3]).value_or(0));
  return {};
}

}  // namespace qx::flag
