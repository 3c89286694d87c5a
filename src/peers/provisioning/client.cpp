/*
 * Sends one request that starts a sync and turns the status of the reply into success,
 * ServiceBusyError or APIError. For a busy service it works out the wait from the Retry-After
 * header. ServiceURLForServer finds the address to give to a Client, from the domain of a sign-in
 * address.
 */
#include "peers/provisioning/client.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include "base/text/strings.h"
#include "base/url/url.h"
#include "core/settings/settings.h"

namespace qx::provisioning {
namespace {

constexpr size_t kMaxErrorBody = 32768;

// The three forms of RFC 9110.
std::optional<time::Time> parseHTTPDate(const std::string& date) {
  for (const char* layout : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
    std::tm fields{};
    // strptime() returns where it stopped, so comparing with the end rejects trailing text as well
    // as a mismatch, for which it returns null.
    if (strptime(date.c_str(), layout, &fields) == date.c_str() + date.size()) {
      // timegm() reads the fields as UTC; mktime() would shift them by the local time zone.
      return time::Time::FromUnix(timegm(&fields));
    }
  }
  return std::nullopt;
}

time::Duration retryAfter(const http::Response& reply, time::Time now) {
  const std::string hint = reply.Header.Get("Retry-After");
  if (const auto seconds = text::ParseInt(hint)) {
    // A negative number becomes 0, and a huge one stops at the most seconds that a Duration can
    // hold, so the conversion cannot overflow.
    return std::chrono::seconds(std::clamp<int64_t>(*seconds, 0, time::Duration::max() / 1s));
  }
  const auto date = parseHTTPDate(hint);
  // A date 30 seconds ahead gives 30s. One that has passed, or a hint that cannot be read, gives
  // zero.
  return date && *date > now ? *date - now : 0s;
}

}  // namespace

std::string ServiceBusyError::Message() const {
  if (RetryAfter <= 0s) return "the Provisioning Service is busy, retry later";
  return "the Provisioning Service is busy, retry in " + time::FormatDuration(RetryAfter);
}

std::string APIError::Message() const {
  return fmt::format("the Provisioning Service returned {} {}", StatusCode, http::StatusText(StatusCode));
}

Client::Client(std::string_view baseURL, ClientOptions options)
    : baseURL_(text::TrimSuffix(baseURL, "/")), options_(std::move(options)) {}

Status Client::TriggerGoogleReconciliation(const task::Context& context, std::string_view secret) const {
  http::Request request{.Method = "POST",
                        .URL = baseURL_ + "/google/v1/reconciliation",
                        .Context = context,
                        .BodyExcerpt = kMaxErrorBody};
  if (!options_.UserAgent.empty()) request.Header.Set("User-Agent", options_.UserAgent);
  request.Header.Set("Authorization", fmt::format("Bearer {}", secret));

  const http::Response reply = QX_TRY(options_.HTTP.Do(std::move(request)));
  // Integer division lets 200 to 299 through: 204 / 100 is 2.
  if (reply.StatusCode / 100 == 2) return {};
  if (reply.StatusCode == 429 || reply.StatusCode == 503) {
    // A date has whole seconds, and so has the wait that is shown.
    return ServiceBusyError(retryAfter(reply, time::Time::Now().Truncate(1s)));
  }
  return APIError(reply.StatusCode, reply.Body);
}

Result<std::string> ServiceURLForServer(std::string_view server) {
  // A bare host name gets a scheme first, so that the parser sees a host and not a path.
  const std::string address = fmt::format("{}{}", text::Contains(server, "://") ? "" : "https://", server);
  const std::string host = QX_TRY(url::Parse(address)).Hostname();
  // Only the first label is cut off: team.example.com leaves example.com to look up. A host
  // without a dot has no domain to search for.
  const text::Halves labels = text::Cut(host, ".");
  if (!labels.Found) return Fail("cannot determine the environment from server address {}", Quote(host));
  const settings::Domain* domain = settings::FindDomain(labels.After);
  if (domain == nullptr) return Fail("no hosted Provisioning Service is known for the environment of {}", Quote(host));
  return domain->ProvisioningURL();
}

}  // namespace qx::provisioning
