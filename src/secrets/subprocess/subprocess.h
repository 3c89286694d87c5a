#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/os/process.h"
#include "base/result/result.h"
#include "terminal/credential_file/credential_file.h"
#include "terminal/qxio/io.h"

namespace qx::subprocess {

struct Child {
  std::vector<std::string> Args;  // the first names the program
  std::vector<std::string> Env;   // all of it, as "NAME=value"; the later of two equal names wins
  // Without any, the child writes straight to our streams.
  std::vector<std::string> ValuesToConceal;
  // Named pipes that stand until the child ends, or until SIGINT or SIGTERM.
  std::vector<credential_file::File> InjectFiles;
  // What the caller has to clean up when Run ends the process.
  std::function<void()> BeforeExit;
};

// Runs the child on our standard streams and relays our signals to it. With masking it also waits for whoever still
// holds the child's output, unless a signal asks us to end. A failure to pass output on wins over the child's status.
Result<os::ExitStatus> Supervise(const qxio::IO& io, const Child& child);

// Supervise, but a child that fails ends this process too: with its exit code, or 255 when a signal killed it. Nothing
// runs on that way out but BeforeExit and the exit hook, not even destructors.
Status Run(const qxio::IO& io, const Child& child);

void SetExitHook(std::function<void()> hook);

}  // namespace qx::subprocess
