#include "terminal/qxio/io.h"

#include "base/text/unicode.h"

namespace qx::qxio {
namespace {

constexpr std::string_view kTerminalPath = "/dev/tty";

class Discarder final : public io::Writer {
 public:
  Status Write(std::string_view) override { return {}; }
};

bool isPipe(const os::File& file) {
  const Result<os::FileInfo> info = file.Stat();
  return info.ok() && info->IsNamedPipe();
}

}  // namespace

SafeWriter SafeWriter::Unfiltered(io::Writer& target) {
  SafeWriter writer(target);
  writer.filters_ = false;
  return writer;
}

SafeWriter SafeWriter::Discard() {
  static Discarder discarder;
  return Unfiltered(discarder);
}

Status SafeWriter::Write(std::string_view bytes) { return target_->Write(Filter(bytes)); }

std::string SafeWriter::Filter(std::string_view bytes) const {
  return filters_ ? text::StripUnprintable(bytes) : std::string(bytes);
}

bool IO::IsInputPiped() const { return isPipe(*in_); }

bool IO::IsOutputPiped() const { return isPipe(*out_); }

Result<Interactive> IO::HasInteractive() const {
  Result<os::File> terminal = os::File::Open(kTerminalPath, O_RDWR);
  if (!terminal.ok()) return Fail("interactive IO not available");
  return Interactive(*std::move(terminal));
}

std::shared_ptr<os::File> IO::TTYOrStdin() const {
  Result<os::File> terminal = os::File::Open(kTerminalPath);
  if (terminal.ok()) return std::make_shared<os::File>(*std::move(terminal));
  return {in_, [](os::File*) {}};
}

}  // namespace qx::qxio
