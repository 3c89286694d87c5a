#include "platform/http/origin.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::http {

std::string PortOf(const url::URL& url) {
  const std::string port = url.Port();
  if (!port.empty()) return port;
  return url.Scheme == "https" ? "443" : "80";
}

std::string OriginOf(const url::URL& url) {
  const std::string host = text::ToLower(url.Hostname());
  // Brackets part the colons of an IPv6 address from the port's.
  return fmt::format("{}://{}:{}", url.Scheme, text::Contains(host, ':') ? "[" + host + "]" : host, PortOf(url));
}

}  // namespace qx::http
