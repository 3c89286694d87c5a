/*
 * Joins the build's five domain lists into one constant table, in which each name carries its
 * environment. The table is computed at compile time, so it needs no set-up at start, and what is
 * handed out from it stays valid for the whole run. The single addresses are taken from build
 * macros unchanged.
 */
#include "core/settings/settings.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>

#include "base/list/list.h"

namespace qx::settings {
namespace {

constexpr std::string_view kProduction[] = {QX_PRODUCTION_DOMAINS};
constexpr std::string_view kStaging[] = {QX_STAGING_DOMAINS};
constexpr std::string_view kDevelopment[] = {QX_DEVELOPMENT_DOMAINS};
constexpr std::string_view kTest[] = {QX_TEST_DOMAINS};
constexpr std::string_view kLocal[] = {QX_LOCAL_DOMAINS};

constexpr auto kDomains = [] {
  constexpr size_t kCount =
      std::size(kProduction) + std::size(kStaging) + std::size(kDevelopment) + std::size(kTest) + std::size(kLocal);
  std::array<Domain, kCount> domains{};
  size_t next = 0;
  const auto add = [&](std::span<const std::string_view> names, Environment kind) {
    for (const std::string_view name : names) domains[next++] = {name, kind};
  };
  add(kProduction, Environment::kProduction);
  add(kStaging, Environment::kStaging);
  add(kDevelopment, Environment::kDevelopment);
  add(kTest, Environment::kTest);
  add(kLocal, Environment::kLocal);
  return domains;
}();

static_assert(std::ranges::none_of(kDomains, [](const Domain& domain) { return domain.Name.empty(); }),
              "every list of domains needs at least one name");

}  // namespace

// The order of the production list matters, as its first name completes a sign-in address without
// a dot. The extern declarations in the header give these constants external linkage, which
// constexpr alone would not.
constexpr std::string_view kDefaultDomain = kProduction[0];
constexpr std::string_view kWebSite = QX_WEB_SITE;
constexpr std::string_view kItemLinkHost = QX_ITEM_LINK_HOST;
constexpr std::string_view kExampleSignInAddress = QX_EXAMPLE_SIGN_IN_ADDRESS;
constexpr std::string_view kDownloadPageURL = QX_DOWNLOAD_PAGE_URL;
constexpr std::string_view kDocumentationURL = QX_DOCUMENTATION_URL;
constexpr std::string_view kSupportURL = QX_SUPPORT_URL;
constexpr std::string_view kUpdateCheckURL = QX_UPDATE_CHECK_URL;
constexpr std::string_view kReleaseDownloadURL = QX_RELEASE_DOWNLOAD_URL;
constexpr std::string_view kBackupDownloadURL = QX_BACKUP_DOWNLOAD_URL;

// A local domain "a.test" gives "events.a.test:8443", and any other kind gives "events.a.test".
std::string Domain::EventsAudience() const {
  return fmt::format("events.{}{}", Name, Kind == Environment::kLocal ? ":8443" : "");
}

std::string Domain::ProvisioningURL() const { return fmt::format("https://provisioning.{}", Name); }

std::span<const Domain> Domains() { return kDomains; }

const Domain* FindDomain(std::string_view name) { return list::Find(kDomains, name, &Domain::Name); }

}  // namespace qx::settings
