#include "command/item/categories.h"
#include "command/item/item.h"
#include "command/out_file.h"
#include "terminal/output/item_conversion.h"
#include "terminal/qxio/printer.h"
#include "terminal/usage/usage.h"
#include "terminal/validator/validator.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Get the JSON template of a category. Fill it in to create a new item from it;
run 'qx item create --help' to see how.

Categories are:

)";

class templateGetCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "get", .Short = "Get an item template", .Long = kHelp + CategoryTable()};
    outFile_.AddFlags(cmd.Flags, "Write the template to a file instead of stdout.");
    Bind(Arg(category_, {.Use = "[{ <category> | - }]", .Optional = true}));
    HandlePipedInput(*this);
  }

  static void Describe(auto& self, auto& field) { field("name", self.category_); }

  Status Validate() override { return validator::InspectQuery(category_); }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    const model::Templates templates = QX_TRY(FetchSupportedTemplates(*api));
    const model::Template* found = templates.TemplateWithName(category_);
    if (found == nullptr) return usage::Errorf("{} isn't an available template type.", Quote(category_));

    const auto item = QX_TRY(local::NewDecryptedVaultItem("", found->UUID, found->ItemDetails()));
    const output::ItemTemplate record = output::ItemTemplateFromItem(output::ItemFromLocal(item));
    return outFile_.IsSet() ? save(record) : deps_.Printer(qxio::kFormatJSON).Print(record);
  }

 private:
  Status save(const output::ItemTemplate& record) {
    io::StringWriter text;
    qxio::Printer printer = deps_.Printer(qxio::kFormatJSON);
    printer.Writer = qxio::SafeWriter::Unfiltered(text);
    printer.NoColor = true;
    QX_TRY(printer.Print(record));

    const std::optional<std::string> path = QX_TRY(outFile_.Write(deps_.IO(), text.Text()));
    return path ? deps_.IO().Stdout().Print("saved {} template to {}\n", category_, *path) : Status();
  }

  std::string category_;
  OutFile outFile_;
};

}  // namespace

void RegisterItemTemplateGet(cli::Command& parent, Dependencies& deps) { Add<templateGetCommand>(parent, deps); }

}  // namespace qx::command
