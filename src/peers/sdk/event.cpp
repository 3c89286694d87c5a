#include "peers/sdk/event.h"

#include <atomic>

namespace qx::sdk {
namespace {

constinit std::atomic<CoreEventHook> eventHook;

}  // namespace

void SetCoreEventHook(CoreEventHook hook) { eventHook = hook; }

void EmitCoreEvent(const CoreEvent& event) {
  if (const CoreEventHook hook = eventHook) hook(event);
}

void EmitFailure(std::string message, Error error) {
  EmitCoreEvent({.Message = std::move(message), .Err = std::move(error)});
}

}  // namespace qx::sdk
