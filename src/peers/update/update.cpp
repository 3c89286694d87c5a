/*
 * Asks the update service about a newer release, saves its archive, and words the messages about
 * both. The UpdateResponse from Check feeds the rest: DownloadCLI builds the address and the file
 * name from its version, and the Format functions show its version or link. What the network
 * supplies is put through ForeignLine or Quote before it enters a message, and a version must pass
 * isSafeVersion before it enters a path.
 */
#include "peers/update/update.h"

#include <algorithm>

#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/os/pending_file.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/settings/settings.h"
#include "core/settings/version.h"
#include "platform/http/client.h"

namespace qx::update {
namespace {

Result<std::string> fetch(std::string_view host, std::string_view path) {
  http::Response reply = QX_TRY(http::Client().Get(fmt::format("{}{}", host, path)));
  // Only 200 counts, so that the body of an error page is not taken for an answer or saved as an
  // archive.
  if (reply.StatusCode != 200) return Error(text::ForeignLine(reply.StatusLine()));
  return std::move(reply.Body);
}

// It comes from the network, and becomes part of an address and of a file name.
bool isSafeVersion(std::string_view version) {
  // all_of is true for an empty string, so that needs its own test. "1.2.0-beta+3" passes, while
  // "../x" fails at the slash.
  return !version.empty() &&
         std::ranges::all_of(version, [](char c) { return text::IsAsciiAlnum(c) || text::Contains(".-+", c); });
}

std::string archiveName(std::string_view version, int copy = 0) {
  // For version 2.1.0, copy 0 gives "qx_linux_amd64_v2.1.0.zip" and copy 2 gives
  // "qx_linux_amd64_v2.1.0 (2).zip".
  return fmt::format("qx_linux_amd64_v{}{}.zip", version, copy == 0 ? "" : fmt::format(" ({})", copy));
}

// Written beside the archives that are there, and linked under the first name that none has only once whole, so that
// a cut write, a kill or a power cut leaves no part of one under its name.
Result<std::string> saveArchive(std::string_view directory, std::string_view version, std::string_view content) {
  os::PendingFile file = QX_TRY(os::PendingFile::Create(fmt::format("{}/{}", directory, archiveName(version))));
  QX_TRY(file.Content().Write(content));
  for (int copy = 0;; ++copy) {
    std::string path = fmt::format("{}/{}", directory, archiveName(version, copy));
    // Linking tests and claims the name in one step, so two downloads at once cannot overwrite
    // each other. Only a taken name moves on to the next number; any other failure ends the loop.
    const Status linked = file.Link(path, 0644);
    if (linked) return path;
    if (!os::IsExist(linked.error())) return linked.error();
  }
}

std::string heading() { return fmt::format("Torvane command-line tool {}.\n\n", settings::kVersion); }

}  // namespace

std::string UpdateResponse::DownloadLink() const {
  if (Sources && !Sources->empty()) return text::ForeignLine(Sources->front().URL);
  return fmt::format("{}/product_history/CLI2", settings::kUpdateCheckURL);
}

Result<UpdateResponse> Check(bool beta) {
  const std::string path = fmt::format("/check/1/0/CLI2/en/{}/{}", settings::kBuildNumber, beta ? "Y" : "N");
  const Result<std::string> reply = fetch(settings::kUpdateCheckURL, path);
  if (reply) return json::Decode<UpdateResponse>(*reply);
  // A bare status line would not say who gave it.
  return reply.error().As<http::URLError>() ? reply.error() : WithContext(reply.error(), "checking for updates");
}

Result<std::string> GetDefaultDownloadPath() {
  const Result<std::string> home = os::HomeDir();
  if (!home) return os::WorkingDir();
  const std::string downloads = path::Join(*home, "Downloads");
  const Result<os::FileInfo> info = os::Stat(downloads);
  // A plain file named Downloads, or one that cannot be examined, also leads to the home
  // directory.
  return info && info->IsDir() ? downloads : *home;
}

Result<std::string> DownloadCLI(const UpdateResponse& release, std::string_view directory) {
  if (!isSafeVersion(release.Version)) return Fail("invalid version {}", Quote(release.Version));
  const std::string source = fmt::format("/dist/7Q/qx2/pkg/v{}/{}", release.Version, archiveName(release.Version));
  Result<std::string> archive = fetch(settings::kReleaseDownloadURL, source);
  // Any failure of the first host, including a status other than 200, leads to the second. If both
  // fail, the caller sees the second one's error.
  if (!archive) archive = fetch(settings::kBackupDownloadURL, source);
  if (!archive) return archive.error();

  return saveArchive(directory, release.Version, *archive);
}

std::string FormatUpToDateResponse(std::string_view channel) {
  return fmt::format("{}You're using the latest {} version.", heading(), channel);
}

std::string FormatAvailableResponse(const UpdateResponse& release) {
  // Check does not validate the version; only DownloadCLI does, so here it may still be any text.
  return fmt::format("{}Version {} is now available.\nRelease notes: <{}>\n", heading(),
                     text::ForeignLine(release.Version), release.DownloadLink());
}

std::string FormatDownloadFailureResponse(const UpdateResponse& release) {
  return fmt::format("\nCouldn't download update automatically. Get it here: <{}>", release.DownloadLink());
}

}  // namespace qx::update
