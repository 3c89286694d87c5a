#pragma once

#include "command/args.h"

namespace qx::output {
struct Item;
}

namespace qx::command {

// An item in its JSON form. "-" and the empty text stand for the empty item.
ArgValue Arg(output::Item& target, ArgOptions options);

}  // namespace qx::command
