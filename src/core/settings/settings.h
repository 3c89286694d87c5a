#pragma once

#include <span>
#include <string>
#include <string_view>

// The values on which qx and the Torvane service must agree. All are public. Domains and addresses are build settings
// (cmake/settings.cmake); labels are part of protocols and file formats, and cannot change.
namespace qx::settings {

enum class Environment { kProduction, kStaging, kDevelopment, kTest, kLocal };

// A domain under which accounts live, such as "torvane.example".
struct Domain {
  std::string_view Name;
  Environment Kind;

  std::string EventsAudience() const;   // "events.<domain>"; the local one carries a port
  std::string ProvisioningURL() const;  // "https://provisioning.<domain>"
};

std::span<const Domain> Domains();

// The domain of exactly that name, or null.
const Domain* FindDomain(std::string_view name);

// The first production domain.
extern const std::string_view kDefaultDomain;

// Host names.
extern const std::string_view kWebSite;
extern const std::string_view kItemLinkHost;
extern const std::string_view kExampleSignInAddress;

// URLs, without a trailing slash.
extern const std::string_view kDownloadPageURL;
extern const std::string_view kDocumentationURL;
extern const std::string_view kSupportURL;
extern const std::string_view kUpdateCheckURL;
extern const std::string_view kReleaseDownloadURL;  // also serves the credits page
extern const std::string_view kBackupDownloadURL;

inline constexpr std::string_view kRequestMACLabel = "Torvane account service request MAC key derivation label";
inline constexpr std::string_view kServiceAccountTokenTag = "qxs";
inline constexpr std::string_view kProvisioningSecretPrefix = "qxp_v1_";
inline constexpr std::string_view kJWTIssuer = "com.torvane.velmo";
inline constexpr std::string_view kJWTClaimPrefix = "torvane.example";
inline constexpr std::string_view kThrottleTokenAssertion = "qx throttling token";
inline constexpr std::string_view kSessionFileKeyLabel = "qx session file key v1";
inline constexpr std::string_view kLocalAuthVerificationLabel = "qx-token-hash";
inline constexpr std::string_view kLocalAuthKeyLabel = "qx-token-key";
inline constexpr std::string_view kPluginCacheIssuer = kJWTClaimPrefix;
inline constexpr std::string_view kPluginCacheKeyLabel = "qx plugin cache key label v2";
inline constexpr std::string_view kPluginCacheDirectoryLabel = "qx plugin cache directory key label v2";
inline constexpr std::string_view kPluginCacheEntryLabel = "qx plugin cache entry label v2";
inline constexpr std::string_view kPluginHandshakeCookie = "TorvaneShellPluginHandshakeCookieIsNotASecretOfAnyKind";
inline constexpr std::string_view kSDKHostNamespace = "qx-core";
inline constexpr std::string_view kTeamPlans[] = {"team-starter", "team-standard", "team-pro"};

}  // namespace qx::settings
