/*
 * Turns an Endpoint, which holds only path and query, into a request for a particular server. Both
 * bindings go through locate, which checks the path and fills in scheme and host, and both use up
 * the Endpoint by moving its parts out. GenericEndpoint makes an Endpoint for a path that the
 * caller brings along.
 */
#include "velmo/endpoint/endpoint.h"

#include "base/os/file.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/url/address.h"

namespace qx::endpoint {
namespace {

// The route on that server. A path in the server's address is not used.
Result<url::URL> locate(url::URL route, std::string_view serverURL) {
  const url::QxURL server = QX_TRY(url::QxURL::New(serverURL));
  // Escaping cannot defuse these two: servers and proxies would resolve them into another route.
  for (const std::string& segment : text::Split(route.Path, "/")) {
    // Only whole segments count: /a/../b is refused, while /a..b/c passes.
    if (segment == "." || segment == "..") return Fail("invalid request path {}", Quote(route.EscapedPath()));
  }
  route.Scheme = server.Scheme;
  route.Host = server.Host;
  return route;
}

}  // namespace

Result<request::Request> Endpoint::Request(std::shared_ptr<request::AuthSource> auth) && {
  // The server's address is read in a statement of its own because auth is moved into Init below,
  // and the order in which arguments are evaluated is not fixed.
  const std::string target = QX_TRY(locate(std::move(URL), auth->ServerURL())).String();
  request::Request call = QX_TRY(
      request::Request::Init(std::move(auth), Method, target, std::move(Asks), std::move(Body), std::move(Client)));
  return call;
}

Result<request::Request> Endpoint::RequestWithoutMAC(std::string_view serverURL, std::string_view sessionID) && {
  url::URL target = QX_TRY(locate(std::move(URL), serverURL));
  // Client is not passed on, so one set on the Endpoint has no effect with this binding.
  return request::Request::InitWithoutMAC(Method, std::move(target), std::move(Asks), sessionID, std::move(Body));
}

Endpoint GenericEndpoint(std::string_view method, url::URL url, request::Asked asks, request::Request::Body body) {
  const std::optional<request::HttpMethod> known = request::FindHttpMethod(text::ToUpper(method));
  if (!known) Ignore(os::Stdout().Write("Unsupported method argument.\n"));
  return {.Method = known.value_or(request::HttpMethod::kGet),
          .URL = std::move(url),
          .Body = std::move(body),
          .Asks = std::move(asks)};
}

}  // namespace qx::endpoint
