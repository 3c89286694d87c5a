#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Tofu() {
  return {
      .Name = "tofu",
      .Platform = {"OpenTofu", "https://opentofu.org"},
      .Executables = {{
          .Runs = {"tofu"},
          .Name = "OpenTofu",
          .Uses = ProjectCredentials("OpenTofu", ForAnyCommand({"refresh", "init", "state", "plan", "apply", "destroy",
                                                                "import", "test", "workspace"})),
          .DocsURL = "https://opentofu.org/docs/cli/",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
