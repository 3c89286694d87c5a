#include "command/item/categories.h"
#include "command/item/item.h"
#include "terminal/input/aliases.h"
#include "terminal/output/template.h"
#include "terminal/qxio/printer.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Lists available item type templates.

Use 'qx item template get <category>' to get the template of one of them.)";

class templateListCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {
        .Use = "list", .Aliases = input::CommandAliases("list"), .Short = "Get a list of templates", .Long = kHelp};
  }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const model::Templates templates = QX_TRY(FetchSupportedTemplates(*api));
    std::vector<output::PartialTemplate> records;
    for (const model::Template& offered : templates.List) records.push_back(output::PartialTemplateFromLocal(offered));
    return deps_.Printer().PrintList(records);
  }
};

}  // namespace

void RegisterItemTemplateList(cli::Command& parent, Dependencies& deps) { Add<templateListCommand>(parent, deps); }

}  // namespace qx::command
