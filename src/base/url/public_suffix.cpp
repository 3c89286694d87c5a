#include "base/url/public_suffix.h"

#include <dlfcn.h>
#include <libpsl.h>

#include <string>

#include "base/log/log.h"
#include "base/text/strings.h"

namespace qx::url {
namespace {

struct SuffixList {
  const psl_ctx_t* Rules = nullptr;
  decltype(&psl_registrable_domain) Lookup = nullptr;
};

// Loaded on first use: few runs need the list, and the library brings two others along.
SuffixList load() {
  void* library = dlopen("libpsl.so.5", RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    log::Debug("the public suffix list is not available", {{"err", dlerror()}});
    return {};
  }
  const auto builtIn = reinterpret_cast<decltype(&psl_builtin)>(dlsym(library, "psl_builtin"));
  const auto lookup = reinterpret_cast<decltype(&psl_registrable_domain)>(dlsym(library, "psl_registrable_domain"));
  if (builtIn == nullptr || lookup == nullptr) return {};
  return {.Rules = builtIn(), .Lookup = lookup};
}

}  // namespace

std::optional<std::string_view> RegistrableDomain(std::string_view host) {
  if (host.starts_with('.') || host.ends_with('.') || text::Contains(host, "..") || text::Contains(host, '\0')) {
    return std::nullopt;
  }
  static const SuffixList list = load();
  if (list.Rules == nullptr) return std::nullopt;
  const std::string terminated(host);
  const char* domain = list.Lookup(list.Rules, terminated.c_str());
  if (domain == nullptr) return std::nullopt;
  return host.substr(domain - terminated.c_str());
}

}  // namespace qx::url
