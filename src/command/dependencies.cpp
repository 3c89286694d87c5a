/*
 * Builds printers from the global flags and the output stream, and gives the secret-reading client
 * a callback to the cached session.
 */
#include "command/dependencies.h"

#include "base/os/env.h"
#include "base/text/unicode.h"
#include "secrets/client/client.h"
#include "terminal/qxio/printer.h"

namespace qx::command {
namespace {

bool noJsonColor(bool noColorFlag, const qxio::IO& io) {
  // NO_COLOR counts whatever its value is, while QX_NO_COLOR=FALSE keeps color and QX_NO_COLOR=0
  // turns it off.
  if (noColorFlag || os::LookupEnv("NO_COLOR")) return true;
  if (const auto setting = os::LookupEnv("QX_NO_COLOR"); setting && text::ToLower(*setting) != "false") return true;
  return text::ToLower(os::Getenv("TERM")) == "dumb" || !io.IsOutputTTY();
}

}  // namespace

qxio::Printer Dependencies::Printer() const { return Printer(Flags.Format); }

qxio::Printer Dependencies::Printer(std::string_view format) const {
  return {.Writer = io_.Stdout(),
          .Format = std::string(format),
          .Encoding = Flags.Encoding,
          .UseISOTimestamps = Flags.ISOTimestamps,
          .NoColor = noJsonColor(Flags.NoColor, io_)};
}

std::unique_ptr<client::Client> Dependencies::NewClient() {
  // The callback captures this, so the client must not outlive these Dependencies.
  return client::NewClient([this](const api::VaultScope& scope) { return CachedSession(scope); });
}

}  // namespace qx::command
