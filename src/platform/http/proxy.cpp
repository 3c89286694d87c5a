/*
 * Picks the proxy for a URL from the environment, where an empty result means a direct connection.
 * ProxyFor puts the host and the NO_PROXY list in lower case before the helpers see them, so these
 * can compare text exactly. Addresses are compared as bytes instead, so that different spellings
 * of one address match.
 */
#include "platform/http/proxy.h"

#include <arpa/inet.h>

#include <algorithm>

#include "base/os/env.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "platform/http/origin.h"

namespace qx::http {
namespace {

std::string getenvInAnyCase(std::string_view name) {
  const std::string value = os::Getenv(name);
  return value.empty() ? os::Getenv(text::ToLower(name)) : value;
}

// The 4 or 16 bytes of an IP address, or none for any other text.
std::string addressBytes(const std::string& host) {
  char bytes[16];
  if (inet_pton(AF_INET, host.c_str(), bytes) == 1) return {bytes, 4};
  if (inet_pton(AF_INET6, host.c_str(), bytes) == 1) return {bytes, 16};
  return {};
}

bool inRange(const std::string& host, std::string_view cidr) {
  const auto [first, length, found] = text::Cut(cidr, "/");
  const std::string address = addressBytes(host);
  const std::string network = addressBytes(std::string(first));
  const Result<uint64_t> bits = text::ParseUint(length);
  // Addresses of different families never match, nor does a range without a valid length. A length
  // of 0 matches the whole family.
  if (address.empty() || address.size() != network.size() || !bits || *bits > 8 * address.size()) return false;
  for (size_t bit = 0; bit < *bits; ++bit) {
    if (((address[bit / 8] ^ network[bit / 8]) & (0x80 >> bit % 8)) != 0) return false;
  }
  return true;
}

bool isLoopback(const std::string& host) {
  return host == "localhost" || host.ends_with(".localhost") || inRange(host, "127.0.0.0/8") ||
         inRange(host, "::1/128");
}

bool exempts(std::string_view entry, const std::string& host, std::string_view port) {
  if (entry == "*") return true;
  if (text::Contains(entry, '/')) return inRange(host, entry);
  // A bare IPv6 address has more than one colon, so its last group is not taken for a port, while
  // "[::1]:8080" is cut.
  if (text::Count(entry, ":") == 1 || text::Contains(entry, "]:")) {
    const text::Halves halves = text::CutLast(entry, ":");
    if (halves.After != port) return false;
    entry = halves.Before;
  }
  const std::string name(text::TrimPrefix(text::Trim(entry, "[]"), "*"));
  if (name.empty()) return false;
  if (const std::string address = addressBytes(host); !address.empty()) return address == addressBytes(name);
  // "example.com" matches "api.example.com" but not "badexample.com".
  return name.starts_with('.') ? host.ends_with(name) : host == name || host.ends_with("." + name);
}

}  // namespace

std::string ProxyFor(const url::URL& target) {
  const std::string proxy = getenvInAnyCase(target.Scheme == "https" ? "HTTPS_PROXY" : "HTTP_PROXY");
  const std::string host = text::ToLower(target.Hostname());
  if (proxy.empty() || isLoopback(host)) return "";
  for (const std::string& entry : text::Split(text::ToLower(getenvInAnyCase("NO_PROXY")), ",")) {
    if (exempts(text::TrimSpace(entry), host, PortOf(target))) return "";
  }
  return proxy;
}

}  // namespace qx::http
