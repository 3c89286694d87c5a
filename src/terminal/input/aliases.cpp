#include "terminal/input/aliases.h"

namespace qx::input {

std::vector<std::string> CommandAliases(std::string_view verb) {
  if (verb == "list") return {"ls"};
  if (verb == "delete") return {"remove", "rm"};
  if (verb == "move") return {"mv"};
  return {};
}

}  // namespace qx::input
