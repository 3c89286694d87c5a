#include "base/url/public_suffix.h"

#include <libpsl.h>

#include <string>

#include "base/log/log.h"
#include "base/os/shared_library.h"
#include "base/text/strings.h"

namespace qx::url {
namespace {

struct SuffixList {
  const psl_ctx_t* Rules = nullptr;
  decltype(&psl_registrable_domain) Lookup = nullptr;
};

// Loaded on first use: few runs need the list, and the library brings two others along.
Result<SuffixList> load() {
  const auto library = QX_TRY(os::SharedLibrary::Open("libpsl.so.5"));
  decltype(&psl_builtin) builtIn = nullptr;
  SuffixList list;
  QX_TRY(library.Bind("psl_builtin", builtIn));
  QX_TRY(library.Bind("psl_registrable_domain", list.Lookup));
  list.Rules = builtIn();
  return list;
}

SuffixList loadOrEmpty() {
  const Result<SuffixList> list = load();
  if (!list) log::Debug("the public suffix list is not available", {{"err", list.error()}});
  return list.value_or({});
}

}  // namespace

std::optional<std::string_view> RegistrableDomain(std::string_view host) {
  if (host.starts_with('.') || host.ends_with('.') || text::Contains(host, "..") || text::Contains(host, '\0')) {
    return std::nullopt;
  }
  static const SuffixList list = loadOrEmpty();
  if (list.Rules == nullptr) return std::nullopt;
  const std::string terminated(host);
  const char* domain = list.Lookup(list.Rules, terminated.c_str());
  if (domain == nullptr) return std::nullopt;
  return host.substr(domain - terminated.c_str());
}

}  // namespace qx::url
