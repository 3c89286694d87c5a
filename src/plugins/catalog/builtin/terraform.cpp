#include "plugins/catalog/declare.h"

namespace qx::catalog {

schema::Plugin Terraform() {
  return {
      .Name = "terraform",
      .Platform = {"Terraform", "https://www.terraform.io"},
      .Executables = {{
          .Runs = {"terraform"},
          .Name = "Terraform CLI",
          .Uses = ProjectCredentials("Terraform", ForAnyCommand({"refresh", "init", "state", "plan", "apply", "destroy",
                                                                 "import", "test", "output", "taint", "workspace"})),
          .DocsURL = "https://developer.hashicorp.com/terraform/cli",
          .NeedsAuth = IfAll({NotForHelpOrVersion(), NotWithoutArgs()}),
      }},
  };
}

}  // namespace qx::catalog
