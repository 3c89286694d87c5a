/*
 * Switches the effective group of the process back and forth, under one mutex that keeps the
 * remembered group in step with the switch.
 */
#include "peers/desktopapp/process_privilege.h"

#include <unistd.h>

#include <mutex>

#include "base/os/error.h"

namespace qx::processprivilege {
namespace {

constinit std::mutex switching;
gid_t remembered = 0;

void switchTo(gid_t group, std::string_view operation) {
  if (setegid(group) != 0) Panic(os::SystemError(operation).Message());
}

}  // namespace

void Drop() {
  const std::lock_guard lock(switching);
  const gid_t effective = getegid();
  const gid_t real = getgid();
  // A second Drop() ends here, so it does not overwrite the group that Restore() needs.
  if (effective == real) return;
  remembered = effective;
  switchTo(real, "setegid() drop");
}

void Restore() {
  const std::lock_guard lock(switching);
  if (remembered != 0) switchTo(remembered, "setegid() restore");
}

}  // namespace qx::processprivilege
