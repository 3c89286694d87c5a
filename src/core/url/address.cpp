/*
 * Completes short forms of a sign-in address: the scheme is added before parsing, and a host
 * without a dot then gets the default domain.
 */
#include "core/url/address.h"

#include "base/text/strings.h"
#include "core/settings/settings.h"

namespace qx::url {

Result<QxURL> QxURL::New(std::string_view address) {
  QxURL parsed{QX_TRY(Parse(NormalizeSignInAddress(address)))};
  std::string& host = parsed.Host;
  // An IPv6 literal has no dot either, but is complete.
  if (!text::Contains(host, '.') && !host.starts_with('[')) {
    // For "acme:8443" the cut leaves "acme", so the domain goes in at position 4; without a port
    // that is the end.
    host.insert(text::Cut(host, ":").Before.size(), fmt::format(".{}", settings::kDefaultDomain));
  }
  return parsed;
}

std::string QxURL::Shorthand() const { return std::string(text::Cut(Host, ".").Before); }

std::string NormalizeSignInAddress(std::string_view address) {
  const bool hasScheme = address.starts_with("http://") || address.starts_with("https://");
  std::string normalized = fmt::format("{}{}", hasScheme ? "" : "https://", address);
  if (normalized.ends_with('/')) normalized.pop_back();
  return normalized;
}

}  // namespace qx::url
