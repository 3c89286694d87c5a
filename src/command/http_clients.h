#pragma once

#include "base/time/time.h"
#include "platform/http/client.h"

// Clients without response compression, traced in debug mode as the default one is.
namespace qx::command {

http::Client CompressionDisabledHTTPClient();
http::Client ConcurrencySafeHTTPClient(size_t maxConnectionsPerHost, time::Duration timeout);

}  // namespace qx::command
