#pragma once

namespace qx::http {

// Starts loading libcurl on another thread, for a caller that has work to do before its first request. Loading takes
// longer than the request itself does on a near network. A failure is left for that request to report.
void Preload();

}  // namespace qx::http
