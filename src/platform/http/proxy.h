#pragma once

#include <string>

#include "base/url/url.h"

namespace qx::http {

// The proxy for a URL, or empty: HTTPS_PROXY or HTTP_PROXY by its scheme, unless NO_PROXY lists the host or the host is
// this machine. Each variable may also be written in lower case. NO_PROXY holds "*", or domains (a leading "." leaves
// out the domain itself), addresses and CIDR ranges between commas; a domain or address may name a port.
std::string ProxyFor(const url::URL& target);

}  // namespace qx::http
