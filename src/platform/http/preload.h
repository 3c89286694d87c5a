#pragma once

#include "base/task/event.h"

namespace qx::http {

// Loads libcrypto, then starts loading libssl and making the TLS settings on another thread, for a caller that has work
// to do before its first request. That takes longer than the request itself does on a near network, and made later it
// would compete with the caller's work. A failure is left for that request to report. The event is set once the TLS
// context exists.
task::Event Preload();

}  // namespace qx::http
