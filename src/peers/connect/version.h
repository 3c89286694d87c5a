#pragma once

#include "base/result/result.h"
#include "platform/http/message.h"

namespace qx::connect {

// Fails when the reply comes from a server that is too old to serve files. A version that cannot be read passes.
Status CheckServesFiles(const http::Response& reply);

}  // namespace qx::connect
