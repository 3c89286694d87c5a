#include "platform/http/client.h"

#include "base/text/unicode.h"
#include "base/url/url.h"
#include "platform/http/origin.h"

namespace qx::http {
namespace {

constexpr int kMaxRedirects = 10;

// Any other header may be a credential.
constexpr std::string_view kHarmlessHeaders[] = {"Accept",       "Accept-Encoding", "Accept-Language",
                                                 "Content-Type", "Range",           "User-Agent"};

bool isRedirect(const Response& response) {
  const int code = response.StatusCode;
  return (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) && response.Header.Has("Location");
}

bool becomesGet(const Response& redirect, const Request& request) {
  return redirect.StatusCode <= 303 && request.Method != "HEAD";
}

Headers harmless(const Headers& headers) {
  Headers kept;
  for (const std::string_view name : kHarmlessHeaders) {
    if (headers.Has(name)) kept.Set(name, headers.Get(name));
  }
  return kept;
}

Status follow(const Response& redirect, Request& request) {
  const Result<url::URL> from = url::Parse(request.URL);
  const Result<url::URL> location = url::Parse(redirect.Header.Get("Location"));
  if (!from || !location) return Fail("failed to parse Location header");

  const url::URL to = from->Resolve(*location);
  if (from->Scheme == "https" && to.Scheme == "http") return Fail("refusing a redirect from https to http");
  if (OriginOf(to) != OriginOf(*from)) {
    // What a write carries was meant for the server that it was sent to.
    if (request.Method != "GET" && request.Method != "HEAD") {
      return Fail("refusing to follow a redirect of a {} request to another server, {}", request.Method, OriginOf(to));
    }
    request.Header = harmless(request.Header);
  }
  if (becomesGet(redirect, request)) {
    request.Method = "GET";
    request.Body.clear();
    request.BodySource = nullptr;
    request.BodySize = 0;
    request.Header.Remove("Content-Type");
  }
  request.URL = to.String();
  return {};
}

Result<Response> exchange(Transport& transport, Request& request, bool keepsMethod) {
  for (int redirects = 0;; ++redirects) {
    Response response = QX_TRY(transport.RoundTrip(request));
    if (!isRedirect(response)) return response;
    if (keepsMethod && request.Method != "GET" && becomesGet(response, request)) return response;
    if (redirects == kMaxRedirects) return Fail("stopped after {} redirects", kMaxRedirects);
    QX_TRY(follow(response, request));
    request.BudgetSpent = response.BudgetSpent;
  }
}

std::string withoutPassword(const std::string& address) {
  Result<url::URL> parsed = url::Parse(address);
  if (!parsed) return address.find('@') == address.npos ? address : "***" + address.substr(address.rfind('@'));
  if (!parsed->User || !parsed->User->Password) return address;
  parsed->User->Password.reset();
  return parsed->String();
}

}  // namespace

std::string URLError::Message() const { return fmt::format("{} {}: {}", Op, Quote(URL), Err); }

Result<Response> Client::Do(Request request) const {
  const task::Context caller = request.Context;
  time::Duration limit = Timeout;
  if (limit <= 0s && !caller.Remaining() && !CarriesAFile(request)) limit = kCallDeadline;
  if (limit > 0s) request.Context = caller.WithTimeout(limit);
  const std::string operation = CanonicalName(request.Method);
  Result<Response> response = exchange(*(Transport ? Transport : DefaultTransport()), request, KeepsMethod);
  if (response) return response;
  Error error = response.error();
  if (limit > 0s && error.Is(task::ErrDeadlineExceeded) && !caller.Done()) {
    error = Fail("the call took longer than its limit of {}: {}", time::FormatDuration(limit), ErrTimeout);
  }
  return URLError(operation, withoutPassword(request.URL), std::move(error));
}

Result<Response> Client::Get(std::string url) const { return Do({.URL = std::move(url)}); }

}  // namespace qx::http
