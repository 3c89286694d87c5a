/*
 * Holds one process-wide hook in an atomic and passes events to it.
 */
#include "peers/sdk/event.h"

#include <atomic>

namespace qx::sdk {
namespace {

constinit std::atomic<CoreEventHook> eventHook;

}  // namespace

void SetCoreEventHook(CoreEventHook hook) { eventHook = hook; }

void EmitCoreEvent(const CoreEvent& event) {
  // Loaded once into a local, so a removal on another thread cannot null it between test and call.
  if (const CoreEventHook hook = eventHook) hook(event);
}

}  // namespace qx::sdk
