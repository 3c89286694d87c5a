#include "plugins/catalog/aws/importers.h"
#include "plugins/catalog/aws/provisioner.h"
#include "plugins/catalog/declare.h"

namespace qx::catalog {
namespace {

sdk::Importer tryKeyPair(const char* keyID, const char* secret) {
  return TryEnvVarPair(
      {{keyID, field::kAccessKeyID}, {secret, field::kSecretAccessKey}, {"AWS_DEFAULT_REGION", field::kDefaultRegion}});
}

}  // namespace

schema::Plugin AWS() {
  const auto uses = Uses(credential::kAccessKey, aws::CLIProvisioner());
  const Rule needsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()});
  return {
      .Name = "aws",
      .Platform = {"AWS", "https://aws.amazon.com"},
      .Credentials = {{
          .Name = credential::kAccessKey,
          .Fields =
              {
                  Plain(field::kAccessKeyID, "The ID of the access key used to authenticate to AWS.",
                        {.Length = 20, .Classes = kUpper | kDigits, .Prefix = "AKIA"}),
                  Secret(field::kSecretAccessKey, "The secret access key used to authenticate to AWS.",
                         {.Length = 40, .Classes = kAlnum}),
                  Optional(field::kDefaultRegion, "The default region to use for this access key."),
                  Optional(field::kOneTimePassword, "The one-time code value for MFA authentication."),
                  Optional(field::kMFASerial,
                           "ARN of the MFA serial number to use to generate temporary STS credentials if the item "
                           "contains a TOTP setup."),
              },
          .DocsURL = "https://docs.aws.amazon.com/IAM/latest/UserGuide/id_credentials_access-keys.html",
          .ManagementURL = "https://console.aws.amazon.com/iam",
          .Importer = TryAll({
              tryKeyPair("AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY"),
              tryKeyPair("AMAZON_ACCESS_KEY_ID", "AMAZON_SECRET_ACCESS_KEY"),
              tryKeyPair("AWS_ACCESS_KEY", "AWS_SECRET_KEY"),
              tryKeyPair("AWS_ACCESS_KEY", "AWS_ACCESS_SECRET"),
              aws::TryAWSVaultBackends(),
              aws::TryCredentialsFile(),
          }),
          .DefaultProvisioner = aws::STSProvisioner(),
      }},
      .Executables =
          {
              {.Runs = {"aws"},
               .Name = "AWS CLI",
               .Uses = uses,
               .DocsURL = "https://aws.amazon.com/cli",
               .NeedsAuth = needsAuth},
              {.Runs = {"cdk"},
               .Name = "AWS CDK Toolkit",
               .Uses = uses,
               .DocsURL = "https://docs.aws.amazon.com/cdk/v2/guide/cli.html",
               .NeedsAuth = needsAuth},
              {.Runs = {"sam"},
               .Name = "AWS SAM CLI",
               .Uses = uses,
               .DocsURL = "https://docs.aws.amazon.com/serverless-application-model/latest/developerguide/"
                          "serverless-sam-cli-command-reference.html",
               .NeedsAuth = IfAll({needsAuth, NotWhenContainsAny({"docs", "init", "local", "validate"})})},
              {.Runs = {"eksctl"},
               .Name = "eksctl CLI",
               .Uses = uses,
               .DocsURL = "https://eksctl.io",
               .NeedsAuth = needsAuth},
              {.Runs = {"awslogs"},
               .Name = "awslogs",
               .Uses = uses,
               .DocsURL = "https://pypi.org/project/awslogs",
               .NeedsAuth = needsAuth},
          },
  };
}

}  // namespace qx::catalog
