/*
 * Serves an update check and a release archive from three servers, which the proxy reaches under
 * the URLs in the settings. Publish sets version and archive together under the mutex that the
 * handlers also take, so neither handler sees half of a release. The primary and backup hosts
 * share one handler and one archive.
 */
#include "sandbox/update/releases.h"

#include "base/json/record.h"
#include "core/settings/settings.h"

namespace qx::sandbox {

Releases::Releases(const Certificate& certificate, Proxy& proxy)
    : check_(std::bind_front(&Releases::check, this), certificate),
      primary_(std::bind_front(&Releases::download, this), certificate),
      backup_(std::bind_front(&Releases::download, this), certificate) {
  proxy.Route(settings::kUpdateCheckURL, check_);
  proxy.Route(settings::kReleaseDownloadURL, primary_);
  proxy.Route(settings::kBackupDownloadURL, backup_);
}

void Releases::Publish(std::string version, std::string archive) {
  const std::lock_guard lock(mutex_);
  version_ = std::move(version);
  archive_ = std::move(archive);
}

Response Releases::check(const Request& request) {
  // The two wildcards are not read, so a published version is reported as available whatever they
  // hold.
  if (!request.Match("GET /check/1/0/CLI2/en/*/*")) return {404};
  const std::lock_guard lock(mutex_);
  if (version_.empty()) return {200, R"({"available":"0"})"};
  const json::Object source{{"name", "Download page"}, {"url", settings::kDownloadPageURL}};
  return {200, json::Encode(json::Object{{"available", "1"},
                                         {"version", version_},
                                         {"relnotes", "Fixes and improvements."},
                                         {"sources", json::Array{source}}})};
}

Response Releases::download(const Request& request) {
  const std::lock_guard lock(mutex_);
  // The path is built from the published version: after "2.1.0" is published, only the path with
  // v2.1.0 in both places matches, and that of an earlier release gives 404.
  if (!request.Match(fmt::format("GET /dist/7Q/qx2/pkg/v{0}/qx_linux_amd64_v{0}.zip", version_))) return {404};
  return {200, archive_};
}

}  // namespace qx::sandbox
