#include "plugins/catalog/catalog.h"

#include <mutex>

#include "base/list/list.h"
#include "base/text/strings.h"

namespace qx::catalog {

// Each is defined in the file of its name under builtin/.
schema::Plugin Akamai();
schema::Plugin Anthropic();
schema::Plugin ArgoCD();
schema::Plugin Atlas();
schema::Plugin AWS();
schema::Plugin Axiom();
schema::Plugin Binance();
schema::Plugin Cachix();
schema::Plugin Cargo();
schema::Plugin CircleCI();
schema::Plugin Civo();
schema::Plugin Cline();
schema::Plugin CockroachDB();
schema::Plugin Copilot();
schema::Plugin CrateDB();
schema::Plugin Crowdin();
schema::Plugin Cursor();
schema::Plugin Databricks();
schema::Plugin Datadog();
schema::Plugin Descope();
schema::Plugin DigitalOcean();
schema::Plugin Doppler();
schema::Plugin Exercism();
schema::Plugin Expo();
schema::Plugin Fastly();
schema::Plugin Flyctl();
schema::Plugin FOSSA();
schema::Plugin Gemini();
schema::Plugin Gitea();
schema::Plugin GitHub();
schema::Plugin GitLab();
schema::Plugin Grok();
schema::Plugin HCloud();
schema::Plugin Heroku();
schema::Plugin Homebrew();
schema::Plugin HuggingFace();
schema::Plugin InfluxDB();
schema::Plugin Junie();
schema::Plugin Kaggle();
schema::Plugin Kiro();
schema::Plugin Lacework();
schema::Plugin LaravelForge();
schema::Plugin LaravelVapor();
schema::Plugin Linode();
schema::Plugin LocalStack();
schema::Plugin LocalXpose();
schema::Plugin MotherDuck();
schema::Plugin MySQL();
schema::Plugin Netlify();
schema::Plugin Ngrok();
schema::Plugin NPM();
schema::Plugin Octopus();
schema::Plugin OhDear();
schema::Plugin Okta();
schema::Plugin OpenAI();
schema::Plugin OpenBao();
schema::Plugin OpenCode();
schema::Plugin Pipedream();
schema::Plugin PostgreSQL();
schema::Plugin Postman();
schema::Plugin Pulumi();
schema::Plugin PyPI();
schema::Plugin ReadMe();
schema::Plugin Redis();
schema::Plugin RedisCloud();
schema::Plugin Scaleway();
schema::Plugin Sentry();
schema::Plugin Snowflake();
schema::Plugin Snyk();
schema::Plugin Sourcegraph();
schema::Plugin Spacelift();
schema::Plugin Stackhero();
schema::Plugin Stripe();
schema::Plugin Terraform();
schema::Plugin Todoist();
schema::Plugin Tofu();
schema::Plugin TreasureData();
schema::Plugin Tugboat();
schema::Plugin Twilio();
schema::Plugin UpCloud();
schema::Plugin Upstash();
schema::Plugin Vault();
schema::Plugin Vercel();
schema::Plugin Vertica();
schema::Plugin Vultr();
schema::Plugin Wrangler();
schema::Plugin YugabyteDB();
schema::Plugin Zapier();
schema::Plugin Zendesk();

namespace {

struct Entry {
  std::string_view Name;
  std::string_view Commands;  // repeated here, so that running one of them builds no other plugin
  schema::Plugin (*Build)();
};

// In alphabetical order.
constexpr Entry kEntries[] = {
    {"akamai", "akamai", Akamai},
    {"anthropic", "claude", Anthropic},
    {"argocd", "argocd", ArgoCD},
    {"atlas", "atlas", Atlas},
    {"aws", "aws, cdk, sam, eksctl, awslogs", AWS},
    {"axiom", "axiom", Axiom},
    {"binance", "binance-cli", Binance},
    {"cachix", "cachix", Cachix},
    {"cargo", "cargo", Cargo},
    {"circleci", "circleci", CircleCI},
    {"civo", "civo", Civo},
    {"cline", "cline", Cline},
    {"cockroachdb", "cockroach", CockroachDB},
    {"copilot", "copilot", Copilot},
    {"cratedb", "crash", CrateDB},
    {"crowdin", "crowdin", Crowdin},
    {"cursor", "agent", Cursor},
    {"databricks", "databricks", Databricks},
    {"datadog", "dog", Datadog},
    {"descope", "descope", Descope},
    {"digitalocean", "doctl", DigitalOcean},
    {"doppler", "doppler", Doppler},
    {"exercism", "exercism", Exercism},
    {"expo", "expo, eas", Expo},
    {"fastly", "fastly", Fastly},
    {"flyctl", "flyctl, fly", Flyctl},
    {"fossa", "fossa", FOSSA},
    {"gemini", "gemini", Gemini},
    {"gitea", "tea", Gitea},
    {"github", "gh", GitHub},
    {"gitlab", "glab", GitLab},
    {"grok", "grok", Grok},
    {"hcloud", "hcloud", HCloud},
    {"heroku", "heroku", Heroku},
    {"homebrew", "brew", Homebrew},
    {"huggingface", "hf", HuggingFace},
    {"influxdb", "influx", InfluxDB},
    {"junie", "junie", Junie},
    {"kaggle", "kaggle", Kaggle},
    {"kiro", "kiro-cli", Kiro},
    {"lacework", "lacework", Lacework},
    {"laravelforge", "forge", LaravelForge},
    {"laravelvapor", "vapor", LaravelVapor},
    {"linode", "linode-cli", Linode},
    {"localstack", "localstack", LocalStack},
    {"localxpose", "loclx", LocalXpose},
    {"motherduck", "duckdb", MotherDuck},
    {"mysql", "mysql", MySQL},
    {"netlify", "netlify", Netlify},
    {"ngrok", "ngrok", Ngrok},
    {"npm", "npm, pnpm", NPM},
    {"octopus", "octopus", Octopus},
    {"ohdear", "ohdear", OhDear},
    {"okta", "okta", Okta},
    {"openai", "openai, oaieval, oaievalset, codex", OpenAI},
    {"openbao", "bao", OpenBao},
    {"opencode", "opencode", OpenCode},
    {"pipedream", "pd", Pipedream},
    {"postgresql", "psql, pg_dump, pg_restore, pgcli", PostgreSQL},
    {"postman", "postman", Postman},
    {"pulumi", "pulumi", Pulumi},
    {"pypi", "twine, flit, hatch", PyPI},
    {"readme", "rdme", ReadMe},
    {"redis", "redis-cli", Redis},
    {"rediscloud", "", RedisCloud},
    {"scaleway", "scw", Scaleway},
    {"sentry", "sentry-cli", Sentry},
    {"snowflake", "snowsql", Snowflake},
    {"snyk", "snyk", Snyk},
    {"sourcegraph", "src", Sourcegraph},
    {"spacelift", "spacectl", Spacelift},
    {"stackhero", "stackhero", Stackhero},
    {"stripe", "stripe", Stripe},
    {"terraform", "terraform", Terraform},
    {"todoist", "todoist", Todoist},
    {"tofu", "tofu", Tofu},
    {"treasuredata", "td", TreasureData},
    {"tugboat", "tugboat", Tugboat},
    {"twilio", "twilio", Twilio},
    {"upcloud", "upctl", UpCloud},
    {"upstash", "upstash", Upstash},
    {"vault", "vault", Vault},
    {"vercel", "vercel", Vercel},
    {"vertica", "vsql", Vertica},
    {"vultr", "vultr-cli", Vultr},
    {"wrangler", "wrangler", Wrangler},
    {"yugabytedb", "ysqlsh", YugabyteDB},
    {"zapier", "zapier", Zapier},
    {"zendesk", "zcli", Zendesk},
};

const schema::Plugin& built(const Entry& wanted) {
  struct Slot {
    std::once_flag Once;
    std::optional<schema::Plugin> Plugin;
  };
  static Slot slots[std::size(kEntries)];

  Slot& found = slots[&wanted - kEntries];
  std::call_once(found.Once, [&] { found.Plugin = wanted.Build(); });
  return *found.Plugin;
}

bool offers(const Entry& plugin, std::string_view command) {
  for (text::Halves rest{.After = plugin.Commands}; !rest.After.empty();) {
    rest = text::Cut(rest.After, ", ");
    if (rest.Before == command) return true;
  }
  return false;
}

}  // namespace

std::vector<const schema::Plugin*> All() {
  std::vector<const schema::Plugin*> plugins;
  for (const Entry& plugin : kEntries) plugins.push_back(&built(plugin));
  return plugins;
}

const schema::Plugin* Find(std::string_view name) {
  const Entry* found = list::Find(kEntries, name, &Entry::Name);
  return found == nullptr ? nullptr : &built(*found);
}

const schema::Plugin* FindByCommand(std::string_view command) {
  const Entry* found = list::FindIf(kEntries, [&](const Entry& plugin) { return offers(plugin, command); });
  return found == nullptr ? nullptr : &built(*found);
}

}  // namespace qx::catalog
