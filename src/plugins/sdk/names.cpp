#include "plugins/sdk/names.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::sdk {

CredentialTypeID CredentialID(std::string_view name) {
  std::string id;
  for (const char c : name) {
    if (!text::Contains("-/,. _", c)) {
      id += c;
    } else if (!id.ends_with('_')) {
      id += '_';
    }
  }
  return text::ToLower(text::Trim(id, "_"));
}

}  // namespace qx::sdk
