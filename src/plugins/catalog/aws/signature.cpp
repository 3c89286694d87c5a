#include "plugins/catalog/aws/signature.h"

#include <map>

#include "base/encoding/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/url/url.h"
#include "security/crypto/primitives.h"

namespace qx::aws {
namespace {

constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";

std::string hashOf(std::string_view data) { return hex::Encode(crypto::SHA256(data)); }

crypto::SecretBytes signingKey(const std::string& secret, std::string_view scope) {
  auto key = crypto::SecretBytes::Take("AWS4" + secret);
  for (const std::string& part : text::Split(scope, "/"))
    key = crypto::SecretBytes::Take(crypto::HMACSHA256(key, part));
  return key;
}

}  // namespace

Status Sign(http::Request& request, const Credentials& credentials, std::string_view region, time::Time now) {
  const std::string stamp = now.UTC().Format("%Y%m%dT%H%M%SZ");
  request.Header.Set("X-Amz-Date", stamp);
  if (!credentials.SessionToken.empty()) request.Header.Set("X-Amz-Security-Token", credentials.SessionToken);

  std::map<std::string, std::string> fields = {{"host", QX_TRY(url::Parse(request.URL)).Host}};
  for (const auto& [name, values] : request.Header.All()) fields[text::ToLower(name)] = text::Join(values, ",");
  std::string lines;
  std::vector<std::string_view> names;
  for (const auto& [name, value] : fields) {
    lines += fmt::format("{}:{}\n", name, value);
    names.push_back(name);
  }

  const std::string signedHeaders = text::Join(names, ";");
  const std::string canonical = text::Join({request.Method, "/", "", lines, signedHeaders, hashOf(request.Body)}, "\n");
  const std::string scope = fmt::format("{}/{}/sts/aws4_request", stamp.substr(0, 8), region);
  const std::string signature = crypto::HMACSHA256(signingKey(credentials.SecretAccessKey, scope),
                                                   text::Join({kAlgorithm, stamp, scope, hashOf(canonical)}, "\n"));
  request.Header.Set("Authorization",
                     fmt::format("{} Credential={}/{}, SignedHeaders={}, Signature={}", kAlgorithm,
                                 credentials.AccessKeyID, scope, signedHeaders, hex::Encode(signature)));
  return {};
}

}  // namespace qx::aws
