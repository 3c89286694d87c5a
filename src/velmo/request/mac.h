#pragma once

#include <string>
#include <string_view>

#include "base/url/url.h"

namespace qx::model {
class Session;
}

namespace qx::request {

// The value of X-Drummalin-MAC, "v1|<request ID>|<MAC>". The MAC covers the session ID, the method, the host without
// its port, the unescaped path, the query as it is sent and the request ID; the body is protected by its sealing.
std::string RequestMAC(const model::Session& session, std::string_view method, const url::URL& target,
                       std::string_view requestID);

}  // namespace qx::request
