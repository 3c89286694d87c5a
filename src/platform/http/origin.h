#pragma once

#include <string>

#include "base/url/url.h"

namespace qx::http {

// The port that the URL names, or else that of its scheme.
std::string PortOf(const url::URL& url);

// "scheme://host:port" in lower case: equal exactly for URLs of the same server.
std::string OriginOf(const url::URL& url);

}  // namespace qx::http
