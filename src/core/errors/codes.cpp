/*
 * Holds the table that ties response codes to a kind, two texts and, for some, a reason word, and
 * answers lookups in it. A lookup goes by code, through rowOf, or by reason word, through
 * CodeOfReason, whose result can then be looked up as a code. GetError in errors.cpp chains the
 * two, so a reply's reason word can pick another row than its status would. Nothing here reports a
 * failure: what the table lacks comes back as nullopt, an empty text or 0. The data is constant,
 * so no call has to come first.
 */
#include "core/errors/codes.h"

#include "base/list/list.h"

namespace qx::errors {
namespace {

using enum ErrorType;

// The default member values double as the answer for an unknown code, so they must go on meaning
// that nothing is known: code 0, no kind, empty texts.
struct Row {
  // No row uses 0, which leaves it free to mean "not found" in CodeOfReason.
  ResponseType Code = 0;
  // Empty for a code without a word of its own. Many rows share that empty value, so it can't
  // serve as a key.
  std::string_view Reason;
  std::optional<ErrorType> Kind;  // none for the codes that the service only sends as a reason word
  // GetError copies this into ClientMsg. Where it is empty, as for 450, ErrorShort leaves out the
  // title together with its colon.
  std::string_view ClientMessage;
  // Becomes the text of the cause when the reply brings no message of its own. With both texts
  // empty, as for 451, ErrorShort then gives just the code in parentheses.
  std::string_view ServerText;
};

// Codes are unique here and so are the non-empty reason words, so a row's position doesn't affect
// a lookup; keep it so when adding one. A word works with whatever status it arrives: a 403 with
// "user_deleted" takes kind and texts from row 436, while the error keeps Code 403. Rows 640, 641
// and 650 have no kind. As a bare status they are handled like an unknown code and get the row of
// 627; reached by their word, they supply their own texts with the kind kUnknown.
constexpr Row kRows[] = {
    {101, "", kPermission, "", "You do not have permission to perform this action"},
    {400, "", kValidation, "Bad Request", "The structure of request was invalid."},
    {401, "", kAuthorization, "Unauthorized", "You aren't authorized to perform this action."},
    {403, "", kAuthentication, "Forbidden", "You aren't authorized to access this resource."},
    {404, "", kNetwork, "Not Found", "The requested resource was not found."},
    {409, "", kDB, "Conflict", "Internal server conflict."},
    {429, "", kNetwork, "Too Many Requests", "Too many requests. Your client has been rate-limited."},
    {432, "", kServer, "Registration Failed", "Couldn't finish registration for the specified user."},
    {433, "", kAuthorization, "User Or Device Not Allowed", "This user or device isn't allowed."},
    {434, "", kServer, "Application Error", "An application error has occurred."},
    {435, "user_suspended", kServer, "Forbidden (User Suspended)",
     "You can't perform this action on a suspended user."},
    {436, "user_deleted", kServer, "Forbidden (User Deleted)", "You can't perform this action on a deleted user."},
    {437, "", kServer, "One Admin Must Remain", "You must have at least one administrator for your team."},
    {438, "", kAuthorization, "Domain Not Available", "You can't sign up with the specified subdomain."},
    {439, "recovery_accepted", kAuthentication, "Recovery Accepted", "Recovery is still in progress for this user."},
    {440, "", kDB, "Already Used", "This invitation has already been used."},
    {441, "", kNetwork, "Resource Invalid", "The specified resource is invalid."},
    {442, "", kServer, "Invalid Team Domain", "You can't sign up with the specified subdomain."},
    {443, "", kAuthorization, "Blocked Email Domain",
     "You can't sign up with an email address from the specified domain."},
    {444, "", kServer, "One Owner Must Remain", "You must have at least one owner of your team."},
    {445, "deprecated", kServer, "Deprecated", "This client is deprecated. Upgrade to the latest version to continue."},
    {447, "", kNetwork, "Resource Not Ready", "Resource is not ready."},
    {448, "", kAuthorization, "Email Domain Restricted", "You can't sign up with an email address from that domain."},
    {450, "reauthentication_required", kAuthentication, "",
     "You need to sign in again with SSO to perform this action. Lock the desktop app, click 'Sign in with [your "
     "identity provider]', and try again."},
    {451, "mfa_required", kAuthentication, "", ""},
    {461, "", kValidation, "Incorrect Attribute Version", "Incorrect attribute version for item."},
    {500, "", kServer, "Internal Server Error", "Server experienced a fatal error."},
    {627, "", kUnknown, "Unknown", "An unknown error occurred."},
    {628, "user_is_guest", kValidation, "Bad Request (User Is Guest)",
     "You can't perform this action with a guest user."},
    {629, "user_exists", kValidation, "Conflict (User Exists)", "The requested user already exists."},
    {630, "user_has_pending_email_change", kValidation, "Conflict (User Has Pending Email Change)",
     "The requested user has a pending email change."},
    {631, "firewall_rule", kNetwork, "Forbidden (Firewall Rule)",
     "The IP address of your SCIM bridge was blocked by a Torvane firewall rule."},
    {632, "has_mp_policy", kAuthentication, "Bad Request (User Does Not Match Master Password Policy)",
     "The users's password doesn't conform to the Master Password policy."},
    {633, "user_is_service_account", kValidation, "Forbidden (User Is Service Account)",
     "You cannot perform this action with a Service Account."},
    {634, "invites_limit_reached", kAuthorization, "Forbidden (Invite Limit)",
     "You can't send any more invitations from this account."},
    {635, "invites_limit_reached_iap", kAuthorization, "Forbidden (Invite Limit)",
     "This account has an in-app purchase. You can't send any more invitations."},
    {636, "user_capacity_reached", kAuthorization, "Forbidden (User Capacity)",
     "You can't add any more users to this account."},
    {637, "service_account_deleted", kServer, "Forbidden (Service Account Deleted)",
     "The Service Account used in this integration has been deleted."},
    {638, "provisioning_disabled", kServer, "Forbidden (Provisioning Disabled)",
     "You can't perform this action because Provisioning is off. Turn Provisioning on, and try again."},
    {639, "provisioning_enabled", kServer, "Application Error (Provisioning Enabled)",
     "You can't perform this action because Provisioning is on. Turn Provisioning off, perform the action, then turn "
     "Provisioning on again."},
    {640, "outdated_workspace_settings", std::nullopt, "", ""},
    {641, "domain_not_allowed", std::nullopt, "Resource Invalid (Domain Not Allowed)",
     "This user's email domain is not included in the list of allowed sign-up domains. Add the domain on the "
     "Invitations page, and try again."},
    {642, "existing_provision_managers_group", kValidation, "Application Error (Existing Provisioning Group)",
     "You have a Provision Managers group already."},
    {643, "email_already_in_use", kAuthorization, "Application Error (Email In Use)",
     "This e-mail address is associated with another account."},
    {644, "not_enrolled", kServer, "Application Error (Not Enrolled)",
     "You can't perform this action because the user is not enrolled. Please enroll the user, and try again."},
    {645, "", kAuthentication, "Application Error (Recovery)",
     "You can't perform this action while Recovery is in progress."},
    {646, "unsupported", kAuthentication, "Feature Unsupported", ""},
    {647, "account_policy", kAuthentication, "Account Policy Restriction",
     "This feature is disabled by the account policy"},
    {648, "is_only_remaining_user", kValidation, "Bad Request (User Is Only Remaining Owner)",
     "You can't perform this action because this user is the last remaining owner of the account."},
    {649, "language_not_supported", kServer, "User's preferred language is not supported",
     "User's preferred language is not a supported language"},
    {650, "password_auth_not_allowed", std::nullopt, "Password Authentication not Allowed",
     "This account does not support password-based authentication."},
    {651, "user_throttled", kNetwork, "Too Many Requests", ""},
    {652, "new_throttling_token_limit", kNetwork, "Too Many Requests",
     "The Torvane service is receiving too many requests by multiple customers from this IP address. Torvane will not "
     "accept new requests from this IP address for the next hour. If you're seeing this message while using a shared "
     "IP address (e.g. on a SaaS platform), consider reaching out to your service provider, switching to a dedicated "
     "IP address, or trying again in an hour."},
    {653, "not_provision_manager", kValidation, "Forbidden (Not Provisioning Manager)",
     "You can't perform this action because you are not a Provision Manager. Ask your administrator to add you to the "
     "Provision Managers group, and try again."},
    {654, "no_provision_manager_group", kValidation, "Forbidden (No Provision Manager Group)",
     "You can't perform this action because a Provision Manager doesn't exist. Add a Provision Manager, and try "
     "again."},
    {655, "limit_group_vault_access_enabled", kAuthorization, "Forbidden (Not Owner)",
     "Your account has the feature flag limitGroupVaultAccess enabled, you must be an owner to perform this action."},
    {656, "group_missing_recovery_permissions", kAuthentication, "Forbidden (Missing Permission)",
     "Your Provision Managers group is missing the Recovery permission."},
    {657, "failed_login_attempt_lockout", kAuthorization,
     "Your account access has been temporarily paused. Check your email for more details.", ""},
    {658, "deadlock", kServer, "Internal Server Error (Deadlock Found)", ""},
};

// Returns a copy, or a default Row when the code isn't listed, so callers needn't test for null.
// The views in the copy point to string literals and outlive it.
Row rowOf(ResponseType code) {
  const Row* row = list::Find(kRows, code, &Row::Code);
  return row == nullptr ? Row{} : *row;
}

}  // namespace

// The names are indexed by the enumerator's number, so kNames must follow ErrorType in order and
// without gaps: kPermission is 12 and picks the thirteenth name. A new kind needs its name at the
// matching place, or later names shift.
std::string_view String(ErrorType type) {
  static constexpr std::string_view kNames[] = {
      "Unknown",       "Unspecified", "Wrapped", "DB",   "Network", "Logic",     "Authentication",
      "Authorization", "Validation",  "Server",  "Core", "IDP",     "Permission"};
  // As an unsigned number a negative value becomes huge, so the one upper bound below covers both
  // ends: -1 and 13 both give "Unknown".
  const auto index = static_cast<size_t>(type);
  return kNames[index < std::size(kNames) ? index : 0];
}

// nullopt has two sources: a code without a row, such as 446, and a row without a kind, such as
// 640. GetError doesn't tell them apart when it falls back to kUnknownCode.
std::optional<ErrorType> KindOf(ResponseType code) { return rowOf(code).Kind; }
// The view refers to the table's literals, not to the temporary Row, so it stays valid after the
// call.
std::string_view ClientMessage(ResponseType code) { return rowOf(code).ClientMessage; }
// Empty both for an unknown code and for listed ones such as 646 and 651, so an empty text doesn't
// prove that a code is unknown.
std::string_view ServerText(ResponseType code) { return rowOf(code).ServerText; }

// The whole word must match, case included: "deadlock" gives 658, "Deadlock" gives 0.
ResponseType CodeOfReason(std::string_view word) {
  const Row* row = list::Find(kRows, word, &Row::Reason);
  // An empty word equals the Reason of rows that have none, such as 101, so without the empty
  // check a reply with no reason could be given such a row's code. With it, GetError goes by the
  // status.
  return word.empty() || row == nullptr ? 0 : row->Code;
}

}  // namespace qx::errors
