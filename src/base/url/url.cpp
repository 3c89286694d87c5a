#include "base/url/url.h"

#include <algorithm>

#include "base/text/strings.h"
#include "base/url/escape.h"

namespace qx::url {
namespace {

using internal::Escape;

// What each component holds unescaped, besides letters, digits and "-_.~".
constexpr std::string_view kInHost = "!$&'()*+,;=:[]<>\"";
constexpr std::string_view kInUserinfo = "$&+,;=";
constexpr std::string_view kInPath = "$&+,/:;=@";
constexpr std::string_view kInFragment = "$&+,/:;=?@!()*";

// The spelling that was written, as long as it is a valid one for the value.
std::string spelling(const std::string& raw, const std::string& value, std::string_view keep) {
  const bool valid = !raw.empty() && Escape(raw, std::string(keep) + "!'()*[]%") == raw;
  return valid && PathUnescape(raw).value_or("") == value ? raw : Escape(value, keep);
}

bool isPort(std::string_view text) { return text::ContainsOnly(text, "0123456789"); }

text::Halves splitHostPort(std::string_view host) {
  const text::Halves halves = text::CutLast(host, ":");
  return halves.Found && isPort(halves.After) ? halves : text::Halves{.Before = host};
}

// Removes the scheme from the text and gives it; empty when there is none.
Result<std::string> takeScheme(std::string_view& text) {
  if (text.starts_with(':')) return Fail("missing protocol scheme");
  const text::Halves halves = text::Cut(text, ":");
  if (!halves.Found || !text::IsAsciiLetter(text.front())) return "";

  std::string scheme;
  for (const char c : halves.Before) {
    if (!text::IsAsciiAlnum(c) && !text::Contains("+-.", c)) return "";
    scheme += text::IsAsciiUpper(c) ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  text = halves.After;
  return scheme;
}

Result<std::string> parseHost(std::string_view host) {
  size_t portStart = std::min(host.rfind(':'), host.size());
  if (host.starts_with('[')) {
    if (!text::Contains(host, ']')) return Fail("missing ']' in host");
    portStart = host.rfind(']') + 1;
  }
  if (const std::string_view port = host.substr(portStart);
      !port.empty() && (port[0] != ':' || !isPort(port.substr(1)))) {
    return Fail("invalid port {} after host", Quote(port));
  }

  for (size_t i = 0; i < host.size(); ++i) {
    const std::string_view c = host.substr(i, 1);
    if (c == "%") {
      // Only bytes beyond ASCII, and the "%" of an IPv6 zone, may be escaped; others could hide a "/" or an "@".
      const std::string byte = QX_TRY(PathUnescape(host.substr(i, 3)));
      if (byte != "%" && (byte[0] & 0x80) == 0) return Fail("invalid URL escape {}", Quote(host.substr(i, 3)));
    } else if ((c[0] & 0x80) == 0 && Escape(c, kInHost) != c) {
      return Fail("invalid character {} in host name", Quote(c));
    }
  }
  return PathUnescape(host);
}

Status parseAuthority(std::string_view authority, URL& url) {
  const text::Halves halves = text::CutLast(authority, "@");
  url.Host = QX_TRY(parseHost(halves.Found ? halves.After : authority));
  if (!halves.Found) return {};

  if (Escape(halves.Before, "!$&'()*+,;=:%@") != halves.Before) return Fail("invalid userinfo");
  const text::Halves login = text::Cut(halves.Before, ":");
  url.User = {.Username = QX_TRY(PathUnescape(login.Before))};
  if (login.Found) url.User->Password = QX_TRY(PathUnescape(login.After));
  return {};
}

Result<URL> parse(std::string_view text) {
  URL url;
  const text::Halves fragment = text::Cut(text, "#");
  url.RawFragment = fragment.After;
  url.Fragment = QX_TRY(PathUnescape(fragment.After));

  std::string_view rest = fragment.Before;
  if (std::any_of(rest.begin(), rest.end(), [](unsigned char c) { return c < ' ' || c == 0x7F; })) {
    return Fail("invalid control character in URL");
  }
  url.Scheme = QX_TRY(takeScheme(rest));

  const text::Halves query = text::Cut(rest, "?");
  url.RawQuery = query.After;
  url.ForceQuery = query.Found && query.After.empty();
  rest = query.Before;

  if (!rest.starts_with('/') && !url.Scheme.empty()) {
    url.Opaque = rest;
    return url;
  }
  if (text::Contains(text::Cut(rest, "/").Before, ':')) return Fail("first path segment in URL cannot contain colon");

  if (rest.starts_with("//") && (!url.Scheme.empty() || !rest.starts_with("///"))) {
    const size_t pathStart = std::min(rest.find('/', 2), rest.size());
    QX_TRY(parseAuthority(rest.substr(2, pathStart - 2), url));
    rest.remove_prefix(pathStart);
  }
  url.RawPath = rest;
  url.Path = QX_TRY(PathUnescape(rest));
  return url;
}

std::string removeDotSegments(std::string_view path) {
  if (path.empty()) return "";
  const std::vector<std::string> segments = text::Split(text::TrimPrefix(path, "/"), "/");
  std::vector<std::string> kept;
  for (const std::string& segment : segments) {
    if (segment != "." && segment != "..") kept.push_back(segment);
    if (segment == ".." && !kept.empty()) kept.pop_back();
  }
  if (segments.back() == "." || segments.back() == "..") kept.emplace_back();
  return "/" + text::Join(kept, "/");
}

std::string queryPart(const URL& url) { return url.ForceQuery || !url.RawQuery.empty() ? "?" + url.RawQuery : ""; }

}  // namespace

std::string URL::Hostname() const {
  const std::string_view name = splitHostPort(Host).Before;
  return std::string(name.starts_with('[') && name.ends_with(']') ? name.substr(1, name.size() - 2) : name);
}

std::string URL::Port() const { return std::string(splitHostPort(Host).After); }
std::string URL::EscapedPath() const { return spelling(RawPath, Path, kInPath); }

std::string URL::RequestURI() const {
  const std::string path = Opaque.empty() ? EscapedPath() : Opaque;
  return (path.empty() ? "/" : path) + queryPart(*this);
}

std::string URL::String() const {
  std::string text = Scheme.empty() ? "" : Scheme + ":";
  if (!Opaque.empty()) {
    text += Opaque;
  } else {
    if (!Host.empty() || User || (!Scheme.empty() && !Path.empty())) text += "//";
    if (User) {
      text += Escape(User->Username, kInUserinfo);
      if (User->Password) text += ":" + Escape(*User->Password, kInUserinfo);
      text += '@';
    }
    text += Escape(Host, kInHost);
    if (!Host.empty() && !Path.empty() && !Path.starts_with('/')) text += '/';
    text += EscapedPath();
  }
  text += queryPart(*this);
  if (!Fragment.empty()) text += "#" + spelling(RawFragment, Fragment, kInFragment);
  return text;
}

URL URL::Resolve(const URL& reference) const {
  URL target = reference;
  if (!target.Opaque.empty()) return target;

  std::string path = reference.EscapedPath();
  if (reference.Scheme.empty()) target.Scheme = Scheme;
  if (reference.Scheme.empty() && reference.Host.empty() && !reference.User) {
    target.Host = Host;
    target.User = User;
    const std::string base = EscapedPath();
    if (path.empty()) {
      path = base;
      if (queryPart(reference).empty()) target.RawQuery = RawQuery;
    } else if (!path.starts_with('/')) {
      path = base.substr(0, base.rfind('/') + 1) + path;
    }
  }
  target.RawPath = removeDotSegments(path);
  target.Path = PathUnescape(target.RawPath).value_or(target.RawPath);
  return target;
}

Result<URL> Parse(std::string_view text) { return QX_TRY(parse(text), "parse {}", Quote(text)); }

}  // namespace qx::url
