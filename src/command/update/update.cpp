#include "command/update/update.h"

#include "base/list/list.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "core/settings/version.h"
#include "peers/update/update.h"
#include "state/ask/line.h"
#include "terminal/output/write.h"

namespace qx::command {
namespace {

constexpr std::string_view kStable = "stable";
constexpr std::string_view kBeta = "beta";
constexpr std::string_view kChannels[] = {kStable, kBeta};

class updateCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "update",
                 .Short = "Check for and download updates.",
                 .Long = "Check for updates to 'qx' and download an updated version, if available."};
    cmd.Flags.Add("directory", directory_, "Download the update to this ''path''.");
    cmd.Flags.Add("channel", channel_,
                  "Look for updates from a specific channel. allowed: " + text::Join(kChannels, ", "));
    cmd.Flags.Add("raw", raw_, "Get raw JSON response.", {.Hidden = true});
  }

  Status Validate() override {
    if (channel_.empty()) channel_ = text::Contains(settings::kVersion, kBeta) ? kBeta : kStable;
    if (!list::Contains(kChannels, channel_)) return Fail("invalid update channel: {}", channel_);
    return {};
  }

  Status Run() override {
    qxio::SafeWriter out = deps_.IO().Stdout();
    const update::UpdateResponse release = QX_TRY(update::Check(channel_ == kBeta));
    if (raw_) return output::Writeln(out, deps_.Flags.Encoding, json::Encode(release));
    if (!release.IsAvailable()) return out.Print("{}\n", update::FormatUpToDateResponse(channel_));
    QX_TRY(out.Print("{}\n", update::FormatAvailableResponse(release)));

    if (directory_.empty()) {
      directory_ = QX_TRY(update::GetDefaultDownloadPath());
      if (!confirm()) return out.Print("\nYou can download the update here:\n<{}>\n", release.DownloadLink());
    } else if (!QX_TRY(os::Stat(directory_)).IsDir()) {
      return Fail("Couldn't download update. {} is a file.", directory_);
    }

    const Result<std::string> path = update::DownloadCLI(release, directory_);
    if (path) return out.Print("\nDownload complete: {}\n", *path);
    log::Debug("download failed", {{"err", path.error()}});
    return out.Print("{}\n", update::FormatDownloadFailureResponse(release));
  }

 private:
  bool confirm() const {
    qxio::SafeWriter err = deps_.IO().Stderr();
    const std::string question = fmt::format("Download the update to {}? [Y/n] ", directory_);
    return ask::ProcessYesNoReturnPromptRW(question, deps_.IO().Stdin(), err).value_or(false);
  }

  std::string directory_;
  std::string channel_;
  bool raw_ = false;
};

}  // namespace

void RegisterUpdate(cli::Command& parent, Dependencies& deps) { Add<updateCommand>(parent, deps); }

}  // namespace qx::command
