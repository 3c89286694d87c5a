#pragma once

#include "base/url/url.h"
#include "platform/http/curl.h"
#include "platform/http/message.h"
#include "platform/http/transport.h"

// Private to this package.
namespace qx::http {

// Runs one exchange on the handle, and leaves it ready for the next.
Result<Response> Transfer(Handle& handle, const url::URL& target, const Request& request,
                          const TransportOptions& options);

}  // namespace qx::http
