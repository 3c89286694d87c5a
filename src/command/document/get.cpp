#include "command/document/document.h"
#include "command/item/flags.h"
#include "command/item/saving.h"
#include "command/out_file.h"
#include "core/char_encoding/char_encoding.h"
#include "core/service_account/token.h"
#include "secrets/search/item.h"
#include "terminal/flag/text.h"
#include "terminal/output/write.h"
#include "velmo/api/items.h"
#include "velmo/api/vaults.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"(Download a document. Specify it by its name or ID.

The content is printed to standard output unless you save it with --out-file.)";

constexpr char kExample[] = R"(Save a document to a file:

	qx document get "Office lease" --out-file lease.pdf)";

class documentGetCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    constexpr char kOutFileUsage[] = "Save the document to the file `path` instead of stdout.";

    cmd.About = {.Use = "get", .Short = "Download a document", .Long = kHelp, .Example = kExample};
    cmd.Flags.Add("vault", vaultQuery_, "Look for the document in this `vault`.");
    outFile_.AddPathFlags(cmd.Flags, kOutFileUsage);
    cmd.Flags.Add("output", outFile_.Path, kOutFileUsage, {.Hidden = true});
    cmd.Flags.Add("force", outFile_.Force,
                  "Forcibly print an unintelligible document to an interactive terminal. If --out-file is specified, "
                  "save the document to a file without prompting for confirmation.");
    AddIncludeArchiveFlag(cmd.Flags, includeArchive_, "document items");
    Bind(Arg(query_, {.Use = "{ <itemName> | <itemID> }"}));
  }

  Status Validate() override { return RequireDocument(query_); }

  Status Run() override {
    const auto api = QX_TRY(deps_.InitSession());
    if (service_account::IsServiceAccountTokenSet() && !vaultQuery_.IsSet() &&
        QX_TRY(api->Vaults().GetAll()).size() > 1) {
      return Fail(
          "a vault must be provided when this command is called by a service account. Please specify one either "
          "through the '--vault' flag or through piped input");
    }
    const auto item = QX_TRY(search::ItemFromQuery(*api, query_, vaultQuery_.Value(), includeArchive_));
    const local::DecryptedVault vault = QX_TRY(VaultForItems(*api, item.VaultUUID));
    const std::string content = QX_TRY(api->Items().DownloadDocument(vault, item));
    return outFile_.IsSet() ? outFile_.Save(deps_.IO(), content) : print(content);
  }

 private:
  Status print(std::string_view content) const {
    const qxio::IO& io = deps_.IO();
    if (!io.IsOutputPiped() && !outFile_.Force && !char_encoding::IsValidUnderEncoding(content, deps_.Flags.Encoding)) {
      return Fail(
          "the queried document contains unprintable characters. Run with the --force flag or print to a file "
          "specifying the --out-file flag to avoid this error");
    }
    qxio::SafeWriter filtered = io.Stdout();
    return output::Write(io.IsOutputTTY() ? filtered : filtered.UnsafeRaw(), deps_.Flags.Encoding, content);
  }

  std::string query_;
  flag::NonEmptyString vaultQuery_;
  OutFile outFile_;
  bool includeArchive_ = false;
};

}  // namespace

void RegisterDocumentGet(cli::Command& parent, Dependencies& deps) { Add<documentGetCommand>(parent, deps); }

}  // namespace qx::command
