#pragma once

#include <optional>
#include <string>

#include "base/result/result.h"
#include "base/time/time.h"

namespace qx::sdk {

// A report on the loading of the core.
struct CoreEvent {
  std::string Message;
  time::Duration Duration{};  // zero when nothing was measured
  std::optional<Error> Err;
};

// The hook is called from any thread. Null removes it.
using CoreEventHook = void (*)(const CoreEvent&);
void SetCoreEventHook(CoreEventHook hook);

void EmitCoreEvent(const CoreEvent& event);

}  // namespace qx::sdk
