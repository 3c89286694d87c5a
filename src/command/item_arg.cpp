#include "command/item_arg.h"

#include "terminal/output/item.h"

namespace qx::command {

ArgValue Arg(output::Item& target, ArgOptions options) {
  return {ArgType::kSimplifiedItem, options, [&target](std::string_view text) -> Status {
            if (text.empty() || text == "-") {
              target = {};
            } else {
              QX_TRY(json::DecodeInto(text, target), "Failed to create item: invalid JSON");
            }
            return {};
          }};
}

}  // namespace qx::command
