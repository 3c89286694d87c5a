#include "plugins/catalog/aws/sts.h"

#include "base/text/strings.h"
#include "base/url/url.h"
#include "platform/http/client.h"
#include "plugins/catalog/aws/signature.h"

namespace qx::aws {
namespace {

constexpr time::Duration kTimeout = 30s;

Result<std::string> endpoint(std::string_view region) {
  if (region.empty()) {
    return Fail("no region is set. Add a 'Default Region' field to your item, or a region to your AWS profile");
  }
  // Anything else could send the one-time code to another host.
  if (!text::ContainsOnly(region, "abcdefghijklmnopqrstuvwxyz0123456789-")) {
    return Fail("invalid region {}", Quote(region));
  }
  return fmt::format("https://sts.{}.amazonaws.com{}/", region, region.starts_with("cn-") ? ".cn" : "");
}

Error refusal(const http::Response& reply) {
  const document::Node body = document::ParseXML(reply.Body).value_or({});
  const std::string code = body.Text("ErrorResponse/Error/Code").value_or("");
  if (code.empty()) return Fail("unexpected reply: {}", reply.StatusLine());
  return Fail("{}: {}", code, body.Text("ErrorResponse/Error/Message").value_or(""));
}

Result<Credentials> readCredentials(std::string_view action, std::string_view xml) {
  const document::Node body = QX_TRY(document::ParseXML(xml));
  const auto part = [&](std::string_view name) -> Result<std::string> {
    std::string value = QX_TRY(body.Text(fmt::format("{0}Response/{0}Result/Credentials/{1}", action, name)));
    if (value.empty()) return Fail("the reply has no {}", name);
    return value;
  };
  Credentials issued = {.CanExpire = true};
  issued.AccessKeyID = QX_TRY(part("AccessKeyId"));
  issued.SecretAccessKey = QX_TRY(part("SecretAccessKey"));
  issued.SessionToken = QX_TRY(part("SessionToken"));
  issued.Expires = QX_TRY(time::Time::ParseRFC3339(QX_TRY(part("Expiration"))));
  return issued;
}

Result<Credentials> call(const Credentials& signer, std::string_view region, std::string_view action,
                         url::Values form) {
  form.Set("Action", action);
  form.Set("Version", "2011-06-15");
  form.Set("DurationSeconds", "900");
  const std::string address = QX_TRY(endpoint(region));
  http::Request request = {.Method = "POST",
                           .URL = address,
                           .Header = {{"Content-Type", "application/x-www-form-urlencoded"}},
                           .Body = form.Encode()};
  QX_TRY(Sign(request, signer, region, time::Time::Now()));

  const http::Response reply = QX_TRY(http::Client{.Timeout = kTimeout}.Do(std::move(request)));
  if (reply.StatusCode != 200) return refusal(reply);
  return readCredentials(action, reply.Body);
}

url::Values roleForm(const Profile& profile) {
  const std::string& name = profile.RoleSessionName;
  url::Values form = {{"RoleArn", profile.RoleARN}};
  form.Set("RoleSessionName", name.empty() ? std::to_string(time::Time::Now().UnixNano()) : name);
  if (!profile.ExternalID.empty()) form.Set("ExternalId", profile.ExternalID);
  if (!profile.SourceIdentity.empty()) form.Set("SourceIdentity", profile.SourceIdentity);
  for (int number = 0; const auto& [key, value] : profile.SessionTags) {
    form.Set(fmt::format("Tags.member.{}.Key", ++number), key);
    form.Set(fmt::format("Tags.member.{}.Value", number), value);
  }
  for (int number = 0; const std::string& key : profile.TransitiveTagKeys) {
    form.Set(fmt::format("TransitiveTagKeys.member.{}", ++number), key);
  }
  return form;
}

}  // namespace

Result<Credentials> GetSessionToken(const Credentials& signer, const Profile& profile, std::string_view code) {
  const url::Values form = {{"SerialNumber", profile.MFASerial}, {"TokenCode", code}};
  return QX_TRY(call(signer, profile.Region, "GetSessionToken", form), "AWS STS could not start an MFA session");
}

Result<Credentials> AssumeRole(const Credentials& signer, const Profile& profile) {
  return QX_TRY(call(signer, profile.Region, "AssumeRole", roleForm(profile)), "AWS STS could not assume role {}",
                profile.RoleARN);
}

}  // namespace qx::aws
