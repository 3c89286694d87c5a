#include "command/configuration.h"

#include "base/log/log.h"
#include "base/os/env.h"
#include "core/env/env.h"
#include "peers/desktopapp/settings.h"

namespace qx::command {

Result<std::shared_ptr<config::Config>> LoadConfig(const qxio::IO& io, std::string_view directory) {
  if (!directory.empty()) {
    Ignore(io.Stderr().Print("Using configuration at non-standard location {}\n", Quote(directory)));
  }
  const std::shared_ptr<config::Config> plain = QX_TRY(config::Load(directory));

  constexpr std::string_view kSwitch = "QX_LOAD_DESKTOP_APP_SETTINGS";
  if (!env::OptionalBool(kSwitch).value_or(true)) return plain;
  auto wrapped = desktopsettings::Load(plain);
  if (wrapped) return wrapped;
  if (os::LookupEnv(kSwitch)) return Fail("could not load desktop app settings: {}", wrapped.error().Message());
  log::Debug("Skipped loading desktop app settings file. The desktop app might not be installed: " +
             wrapped.error().Message());
  return plain;
}

}  // namespace qx::command
