#include "base/os/env.h"
#include "base/os/path.h"
#include "base/os/pending_file.h"
#include "base/text/unicode.h"
#include "command/document/document.h"
#include "command/item/flags.h"
#include "command/item/saving.h"
#include "command/names.h"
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

// Keeps the failure to store the download, which is the file's and not that of the request that brought it.
struct storingWriter final : io::Writer {
  explicit storingWriter(os::File& file) : File(file) {}

  Status Write(std::string_view bytes) override {
    Status written = File.Write(bytes);
    if (!written && !Failure) Failure = written.error();
    return written;
  }

  os::File& File;
  std::optional<Error> Failure;
};

class documentGetCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    constexpr char kOutFileUsage[] = "Save the document to the file `path` instead of stdout.";

    cmd.About = {.Use = "get", .Short = "Download a document", .Long = kHelp, .Example = kExample};
    cmd.Flags.Add("vault", vaultQuery_, "Look for the document in this `vault`.", {.Names = names::kVault});
    outFile_.AddPathFlags(cmd.Flags, kOutFileUsage);
    cmd.Flags.Add("output", outFile_.Path, kOutFileUsage, {.Hidden = true});
    cmd.Flags.Add("force", outFile_.Force,
                  "Forcibly print an unintelligible document to an interactive terminal. If --out-file is specified, "
                  "save the document to a file without prompting for confirmation.");
    AddIncludeArchiveFlag(cmd.Flags, includeArchive_, "document items");
    Bind(Arg(query_, {.Use = "{ <itemName> | <itemID> }", .Names = names::kItem}));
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
    const auto download = [&](os::File& file, std::string_view storing) -> Status {
      storingWriter content(file);
      const Status downloaded = api->Items().DownloadDocument(vault, item, content);
      if (downloaded || !content.Failure) return downloaded;
      return WithContext(*content.Failure, "{}", storing);
    };
    // Decrypted beside its target, and released only once authenticated. A failure leaves nothing behind. What is
    // printed is held in a file that has no name, so that nothing of it outlives qx.
    if (outFile_.IsSet()) {
      os::PendingFile file = QX_TRY(os::PendingFile::Create(outFile_.Path));
      QX_TRY(download(file.Content(), fmt::format("could not write to file at {}", outFile_.Path)));
      return outFile_.SavePlaced(deps_.IO(), file);
    }
    const std::string directory = os::TempDir();
    os::File file = QX_TRY(os::CreateScratchFile(directory));
    QX_TRY(download(file, fmt::format("could not write the document to a temporary file in {}", directory)));
    QX_TRY(file.Seek(0));
    return printFrom(file);
  }

 private:
  // The plain bytes go through in pieces. Conversion and the terminal's filter need the whole text.
  Status printFrom(os::File& file) const {
    const qxio::IO& io = deps_.IO();
    if (io.IsOutputTTY() || !deps_.Flags.Encoding.empty()) return print(QX_TRY(io::ReadAll(file)));
    if (!io.IsOutputPiped() && !outFile_.Force) {
      if (!QX_TRY(isValidUTF8(file))) return unprintable();
      QX_TRY(file.Seek(0));
    }
    qxio::SafeWriter out = io.Stdout();
    return io::Copy(file, out.UnsafeRaw());
  }

  static Result<bool> isValidUTF8(io::Reader& content) {
    std::string buffer;
    std::string piece(1 << 20, '\0');
    while (const size_t count = QX_TRY(content.Read(piece))) {
      buffer.append(piece.data(), count);
      const size_t complete = completeUTF8(buffer);
      if (!text::IsValidUTF8(std::string_view(buffer).substr(0, complete))) return false;
      buffer.erase(0, complete);
    }
    return buffer.empty();
  }

  // The length of the text without a sequence that its end cuts short.
  static size_t completeUTF8(std::string_view text) {
    for (size_t back = 1; back <= std::min<size_t>(3, text.size()); ++back) {
      const auto lead = static_cast<unsigned char>(text[text.size() - back]);
      if ((lead & 0xC0) == 0x80) continue;
      const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      return length > back ? text.size() - back : text.size();
    }
    return text.size();
  }

  static Error unprintable() {
    return Fail(
        "the queried document contains unprintable characters. Run with the --force flag or print to a file "
        "specifying the --out-file flag to avoid this error");
  }

  // The document is text as stored: UTF-8, as all text here, or already in the output encoding. Either is checked as
  // it is, and only UTF-8 is converted, so that both reach the terminal whole.
  Status print(std::string_view content) const {
    const qxio::IO& io = deps_.IO();
    const std::string_view encoding = deps_.Flags.Encoding;
    qxio::SafeWriter filtered = io.Stdout();
    io::Writer& out = io.IsOutputTTY() ? filtered : filtered.UnsafeRaw();
    if (text::IsValidUTF8(content)) return output::Write(out, encoding, content);
    if (!encoding.empty()) {
      // The filter reads UTF-8, so a terminal gets the text decoded, filtered and encoded again.
      if (const std::optional<std::string> decoded = char_encoding::DecodeValidText(content, encoding)) {
        return io.IsOutputTTY() ? output::Write(filtered, encoding, *decoded) : out.Write(content);
      }
    }
    if (!io.IsOutputPiped() && !outFile_.Force) return unprintable();
    return out.Write(content);
  }

  std::string query_;
  flag::NonEmptyString vaultQuery_;
  OutFile outFile_;
  bool includeArchive_ = false;
};

}  // namespace

void RegisterDocumentGet(cli::Command& parent, Dependencies& deps) { Add<documentGetCommand>(parent, deps); }

}  // namespace qx::command
