#pragma once

// The names that the built-in plugins use, spelled once: items and profiles depend on them.

namespace qx::catalog::credential {

inline constexpr char kAccessKey[] = "Access Key";
inline constexpr char kAccessToken[] = "Access Token";
inline constexpr char kAPIClientCredentials[] = "API Client Credentials";
inline constexpr char kAPIKey[] = "API Key";
inline constexpr char kAPIToken[] = "API Token";
inline constexpr char kAuthToken[] = "Auth Token";
inline constexpr char kCredentials[] = "Credentials";
inline constexpr char kDatabaseCredentials[] = "Database Credentials";
inline constexpr char kDeployKey[] = "Deploy Key";
inline constexpr char kLoginDetails[] = "Login Details";
inline constexpr char kManagementKey[] = "Management Key";
inline constexpr char kPersonalAccessToken[] = "Personal Access Token";
inline constexpr char kPersonalAPIToken[] = "Personal API Token";
inline constexpr char kSecretKey[] = "Secret Key";
inline constexpr char kUserCredentials[] = "User Credentials";
inline constexpr char kUserLogin[] = "User Login";

}  // namespace qx::catalog::credential

namespace qx::catalog::field {

inline constexpr char kAccessKeyID[] = "Access Key ID";
inline constexpr char kAccessToken[] = "Access Token";
inline constexpr char kAccount[] = "Account";
inline constexpr char kAccountID[] = "Account ID";
inline constexpr char kAccountKey[] = "Account Key";
inline constexpr char kAccountSID[] = "Account SID";
inline constexpr char kAddress[] = "Address";
inline constexpr char kAPIHost[] = "API Host";
inline constexpr char kAPIKey[] = "API Key";
inline constexpr char kAPIKeyID[] = "API Key ID";
inline constexpr char kAPISecret[] = "API Secret";
inline constexpr char kAPIURL[] = "API URL";
inline constexpr char kAppKey[] = "App Key";
inline constexpr char kAuthtoken[] = "Authtoken";
inline constexpr char kAuthToken[] = "Auth Token";
inline constexpr char kClientSecret[] = "Client Secret";
inline constexpr char kClientToken[] = "Client Token";
inline constexpr char kDatabase[] = "Database";
inline constexpr char kDefaultRegion[] = "Default Region";
inline constexpr char kDefaultZone[] = "Default Zone";
inline constexpr char kDeployment[] = "Deployment";
inline constexpr char kDirectory[] = "Directory";
inline constexpr char kEmail[] = "Email";
inline constexpr char kEndpoint[] = "Endpoint";
inline constexpr char kHost[] = "Host";
inline constexpr char kHostAddress[] = "Host Address";
inline constexpr char kInsecure[] = "Insecure";
inline constexpr char kKey[] = "Key";
inline constexpr char kManagementKey[] = "Management Key";
inline constexpr char kMFASerial[] = "MFA Serial";
inline constexpr char kMode[] = "Mode";
inline constexpr char kNamespace[] = "Namespace";
inline constexpr char kOneTimePassword[] = "One-Time Password";
inline constexpr char kOrganization[] = "Organization";
inline constexpr char kOrgID[] = "Org ID";
inline constexpr char kOrgURL[] = "Org URL";
inline constexpr char kPassword[] = "Password";
inline constexpr char kPort[] = "Port";
inline constexpr char kPrivateKey[] = "Private Key";
inline constexpr char kProject[] = "Project";
inline constexpr char kProjectID[] = "Project ID";
inline constexpr char kPublicKey[] = "Public Key";
inline constexpr char kRegion[] = "Region";
inline constexpr char kSecretAccessKey[] = "Secret Access Key";
inline constexpr char kSpace[] = "Space";
inline constexpr char kSubdomain[] = "Subdomain";
inline constexpr char kToken[] = "Token";
inline constexpr char kURL[] = "URL";
inline constexpr char kUser[] = "User";
inline constexpr char kUserAccessToken[] = "User Access Token";
inline constexpr char kUserKey[] = "User Key";
inline constexpr char kUsername[] = "Username";
inline constexpr char kWebsite[] = "Website";

}  // namespace qx::catalog::field
