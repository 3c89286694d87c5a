#pragma once

#include <string_view>

#include "base/result/result.h"
#include "base/time/time.h"
#include "platform/http/message.h"
#include "plugins/catalog/aws/credentials.h"

namespace qx::aws {

// Signs for STS with Signature Version 4, over the body and every header. The URL must be the root of its host, without
// a query, and the request must not change afterwards.
Status Sign(http::Request& request, const Credentials& credentials, std::string_view region, time::Time now);

}  // namespace qx::aws
