#include "peers/sdk/load.h"

#include "core/settings/settings.h"
#include "peers/modules/images.h"
#include "peers/modules/primitives.h"
#include "peers/sdk/event.h"

namespace qx::sdk {

// Making the instance allocates the module's memory and runs its constructors: well under a millisecond, where the
// interpreter's translation took tens. The machine code in qx's own text is what a compilation cache held, so the load
// is reported as one from the cache.
Result<CorePtr> LoadCore(const task::Context& context) {
  const time::Stopwatch since;
  wasm::Manifest manifest{.Compiled = &modules::SDKCoreProgram(), .Functions = ImportedFunctions()};
  for (wasm::HostFunction& function : modules::PrimitiveFunctions()) manifest.Functions.push_back(std::move(function));
  for (const settings::Domain& domain : settings::Domains()) {
    manifest.AllowedHosts.push_back(fmt::format("*.{}", domain.Name));
  }
  auto plugin = QX_TRY(wasm::Plugin::New(std::move(manifest), context), "failed to initialize plugin");
  EmitCoreEvent({"WASM core loaded from compilation cache", since.Elapsed()});
  return std::make_shared<SharedCore>(std::move(plugin));
}

}  // namespace qx::sdk
