/*
 * Helpers for running a plugin: they build the registry of local plugins, check system, shell and
 * executable, put the plugin's name into the user agent, and handle the terminal side with
 * warnings, styled names and a picker. The functions share no state and work from their arguments
 * and the process environment. A check that must stop a command returns a failed Status, whereas a
 * warning that cannot be printed is ignored.
 */
#include "command/plugin/shared.h"

#include "base/os/env.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/text/quote.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "command/plugin/alias_file.h"
#include "plugins/local/client.h"
#include "state/config/config.h"
#include "terminal/output/color.h"
#include "terminal/qxio/prompts.h"
#include "velmo/device/device.h"

namespace qx::command {
namespace {

constexpr size_t kMaxPluginNameLength = 50;

#if defined(__linux__) || defined(__APPLE__)
constexpr bool kSupportedSystem = true;
#else
constexpr bool kSupportedSystem = false;
#endif

// The ASCII test runs first, so by the time the length is compared one byte is one character: a
// name of 50 characters passes and one of 51 fails.
Status validatePluginName(std::string_view name) {
  // The bytes are read as unsigned because a signed char would turn 0x80 and above into negative
  // numbers, which would pass the test against 127.
  for (const unsigned char byte : name) {
    if (byte <= 127) continue;
    return Fail("invalid plugin name: unsupported character in name {}", text::FromRunes(std::u32string(1, byte)));
  }
  if (name.size() > kMaxPluginNameLength) {
    return Fail("invalid plugin name: maximum length {} exceeded", kMaxPluginNameLength);
  }
  return {};
}

}  // namespace

// A config directory that cannot be determined is not reported as an error. The registry is then
// built with an empty path, so the caller gets a registry in both cases.
registry::Registry NewPluginRegistry(const Dependencies& deps) {
  const Result<std::string> directory = config::Directory(deps.Flags.ConfigDir);
  return registry::Registry(directory ? path::Join(*directory, "plugins", "local") : "");
}

Result<profiles::Location> ProfileLocation(const Dependencies& deps, const schema::Executable& executable) {
  std::string directory = QX_TRY(os::WorkingDir());
  return profiles::Location{executable.Command(), deps.Flags.ConfigDir, std::move(directory)};
}

Status CheckCompatibility(const qxio::IO& io) {
  if (!kSupportedSystem) return Fail("Shell Plugins are currently not supported on this operating system");
  if (!GetShellInfo()) {
    Ignore(io.Stderr().Print("WARNING: {} is not a shell officially supported by Torvane Shell Plugins!\n",
                             Quote(os::Getenv("SHELL"))));
  }
  return {};
}

Status AssertExecutableIsInstalled(std::string_view command) {
  const Result<std::string> found = os::LookPath(command);
  if (found) return {};
  // Only "not found" is turned into the advice about $PATH. Other lookup errors go back unchanged,
  // so their real cause stays visible.
  if (!found.error().Is(os::ErrNotFound)) return found.error();
  return Fail("'{}' cannot be found in $PATH. Make sure it is installed before using this Shell Plugin", command);
}

// The name is checked before anything is replaced, so a rejected name leaves the user agent as it
// was. A local plugin "foo" gives "foo local-plugin", a built-in one "foo plugin".
Status SetPluginUserAgent(const registry::Plugin& plugin) {
  QX_TRY(validatePluginName(plugin.Name));
  return device::ReplaceUserAgent(plugin.Name + (plugin.IsLocal() ? " local-plugin" : " plugin"));
}

void PrintLocalPluginWarning(const qxio::IO& io, const registry::Plugin& plugin) {
  if (!plugin.IsLocal()) return;
  const std::string warning = fmt::format(
      "WARNING: '{0}' is not from the official registry.\n"
      "Only proceed if you are the developer of '{0}'.\n"
      "Otherwise, delete the file at {1}.",
      plugin.Name, plugin.LocalBinaryPath);
  // The box goes to the raw writer, so the plugin's name and path are stripped of unprintable
  // characters first.
  Ignore(output::PrintInBox(io.Stderr().UnsafeRaw(), output::kBoldYellow, text::StripUnprintable(warning)));
}

std::string StyledName(const schema::Executable& executable) {
  const std::string_view name = text::TrimSuffix(executable.Name, localplugin::kTestBuildSuffix);
  // Stripping comes before styling, since the other way round it would act on the escape sequences
  // of the style as well.
  const std::string styled = output::kBold(text::StripUnprintable(name));
  return name == executable.Name ? styled : styled + output::kBoldRed(localplugin::kTestBuildSuffix);
}

Result<std::string> PromptWithPluginList(std::string_view message, const registry::Registry& plugins,
                                         const qxio::Interactive& terminal) {
  std::vector<std::string> options;
  std::vector<std::string> commands;
  for (const registry::Plugin& plugin : plugins.ListByExec()) {
    for (const schema::Executable& executable : plugin.Executables) {
      options.push_back(registry::ExecutableLabel(plugin, executable));
      commands.push_back(executable.Command());
    }
  }
  // Both vectors grow together in the loop, so the index chosen among the labels also selects the
  // matching command. A failed prompt returns before the indexing.
  return commands[QX_TRY(qxio::Choose(terminal, options, message))];
}

}  // namespace qx::command
