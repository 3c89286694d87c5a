#include "terminal/output/vault_type.h"

#include "core/errors/errors.h"

namespace qx::output {

Status VaultType::ReadJSON(json::Reader& reader) {
  std::string word;
  if (const Status read = json::Read(reader, word); !read) {
    return errors::WrapValidationError(read.error(), "failed to unmarshal vault type");
  }
  if (word != "EVERYONE" && word != "PERSONAL" && word != "TRANSFER" && word != "USER_CREATED") {
    return errors::WrapValidationError(std::nullopt, fmt::format("{} is an unknown vault type", word));
  }
  Text = std::move(word);
  return {};
}

}  // namespace qx::output
