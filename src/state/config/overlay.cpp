/*
 * Lets a value from the environment, false included, win over the base configuration's.
 */
#include "state/config/overlay.h"

#include "core/env/env.h"

namespace qx::config {

bool Environment::GetSystemAuthEnabled() const {
  const std::optional<bool> enabled = env::OptionalBool("QX_BIOMETRIC_UNLOCK_ENABLED");
  return enabled ? *enabled : Overlay::GetSystemAuthEnabled();
}

}  // namespace qx::config
