#include "base/text/strings.h"
#include "plugins/catalog/declare.h"
#include "plugins/sdk/provisioning.h"

namespace qx::catalog {
namespace {

Keys optionKeys() {
  return {
      {field::kUser, "user"}, {field::kPassword, "password"}, {field::kHost, "host"},
      {field::kPort, "port"}, {field::kDatabase, "database"},
  };
}

std::string escape(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    if (text::Contains("\\\"\n\r", c)) escaped += '\\';
    escaped += c == '\n' ? 'n' : c == '\r' ? 'r' : c;
  }
  return escaped;
}

Result<std::string> mysqlConfig(const sdk::ProvisionInput& in) {
  std::string file = "[client]\n";
  for (const Key& key : optionKeys()) {
    if (const std::string* value = in.FindField(key.Field))
      file += fmt::format("{}=\"{}\"\n", key.Path, escape(*value));
  }
  return file;
}

// Option files have switches and "!include" lines among their keys.
Result<Node> parseOptions(std::string_view text) { return ParseINI(text, {.BareKeys = true}); }

sdk::Importer tryOptionFile(const std::string& path) { return TryMergedSections(path, parseOptions, optionKeys()); }

}  // namespace

schema::Plugin MySQL() {
  return {
      .Name = "mysql",
      .Platform = {"MySQL", "https://www.mysql.com"},
      .Credentials = {{
          .Name = credential::kDatabaseCredentials,
          .Fields =
              {
                  Optional(field::kHost, "MySQL host to connect to."),
                  Optional(field::kPort, "Port used to connect to MySQL."),
                  Optional(field::kUser, "MySQL user to authenticate as."),
                  Secret(field::kPassword, "Password used to authenticate to MySQL."),
                  Optional(field::kDatabase, "Database name to connect to."),
              },
          .DocsURL = "https://dev.mysql.com/doc/refman/en/connecting.html",
          .Importer = TryAll({
              tryOptionFile("/etc/my.cnf"),
              tryOptionFile("/etc/mysql/my.cnf"),
              tryOptionFile("~/.my.cnf"),
              tryOptionFile("~/.mylogin.cnf"),
          }),
          // The client takes this option only as its first argument.
          .DefaultProvisioner =
              TempFile(mysqlConfig, {.Filename = "my.cnf", .PrependArgs = {"--defaults-file={{ .Path }}"}}),
      }},
      .Executables = {{
          .Runs = {"mysql"},
          .Name = "mysql",
          .Uses = Uses(credential::kDatabaseCredentials),
          .DocsURL = "https://dev.mysql.com/doc/refman/en/mysql.html",
          .NeedsAuth = NotForHelpOrVersion(),
      }},
  };
}

}  // namespace qx::catalog
