/*
 * Runs one plugin's importer twice over a scratch home directory. The first run finds nothing
 * there but reports the files it looked for; those are then written with the fuzz input, and the
 * second run reads them. Its output must encode as valid JSON.
 */
#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/result/cleanup.h"
#include "base/text/strings.h"
#include "fuzz/fuzz.h"
#include "plugins/catalog/catalog.h"
#include "plugins/sdk/importing.h"

namespace qx::fuzz {

// A plugin's name on one line, then the contents of every file that its importer looks for.
void Run(std::string_view input) {
  const text::Halves halves = text::Cut(input, "\n");
  const schema::Plugin* plugin = catalog::Find(halves.Before);
  if (plugin == nullptr || plugin->Credentials.empty() || !plugin->Credentials[0].Importer) return;

  const std::string root = Must(os::MkdirTemp(os::TempDir(), "qx-fuzz-"));
  // Declared after the directory is made, so each return from here on, or a throw that unwinds,
  // removes it.
  const Cleanup removeRoot = [&] { Must(os::RemoveAll(root)); };
  const auto runImporter = [&] {
    sdk::ImportOutput output;
    plugin->Credentials[0].Importer({.HomeDir = root, .RootDir = root, .OS = "linux"}, output);
    return output;
  };

  for (const sdk::ImportAttempt& attempt : runImporter().Attempts) {
    for (const std::string& name : attempt.Source.Files) {
      const std::string file = path::Join(root, text::TrimPrefix(name, "~"));
      // Two attempts may name the same path, or one that is already a directory made for another
      // file, so what exists stays.
      if (os::Exists(file)) continue;
      Must(os::MkdirAll(path::Dir(file)));
      Must(os::WriteFile(file, halves.After));
    }
  }
  Must(json::Validate(json::Encode(runImporter())));
}

}  // namespace qx::fuzz
