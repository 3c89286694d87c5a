#pragma once

#include <wabt/interp/interp.h>

#include "platform/wasm/engine.h"

namespace qx::wasm::engine {

struct Program {
  wabt::interp::ModuleDesc Description;
};

}  // namespace qx::wasm::engine
