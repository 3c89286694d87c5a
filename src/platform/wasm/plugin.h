#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"
#include "base/task/context.h"

// Runs WebAssembly modules whose exports take bytes and give bytes. docs/modules.md has the interface that they see.
namespace qx::wasm {

namespace engine {
class Instance;
}
namespace compiled {
struct Program;
}

class Plugin;

// Bytes that the host holds for the module, until either of them takes it or the call ends.
using Block = uint64_t;
inline constexpr Block kNoBlock = 0;

using Arguments = std::span<const uint64_t>;

struct HostFunction {
  std::string_view Namespace;
  std::string_view Name;
  // The parameters, ":" and any result, with "i" for 32 bits and "I" for 64.
  std::string_view Signature;
  // A failure aborts the export call.
  std::function<Result<uint64_t>(Plugin&, Arguments)> Run;
};

// A function from up to four blocks to one. Its failure is the module's to handle, which gets no block and the text.
using Inputs = std::span<const std::string>;
HostFunction BytesFunction(std::string_view space, std::string_view name, size_t inputs,
                           std::function<Result<std::string>(Inputs)> run);

struct Manifest {
  // The module's bytes, which the interpreter runs, or the module as compiled into qx, in place of them.
  std::string_view Module;
  const compiled::Program* Compiled = nullptr;
  std::vector<HostFunction> Functions;
  // Where HTTP requests may go, on any port. "*.example.com" stands for every host below that domain.
  std::vector<std::string> AllowedHosts;
  // Clocks, randomness and exit. There are no arguments, variables or files, and output is discarded.
  bool WASI = false;
};

// One instance of a module, for one thread at a time.
class Plugin {
 public:
  static Result<std::unique_ptr<Plugin>> New(Manifest manifest, const task::Context& context = {});
  ~Plugin();

  // The export's output. When the module reports an error, that text alone is the failure's.
  Result<std::string> Call(std::string_view name, std::string input);

  // For host functions. All that comes from the module is checked.
  Block NewBlock(std::string bytes);
  Result<std::string> TakeBlock(Block block);
  Result<std::span<char>> Memory(uint64_t offset, uint64_t size);

  // The state of the export call in progress, which the kernel's functions work on.
  struct Exchange {
    std::string Input;
    std::string Output;
    std::optional<std::string> Error;
    std::string LastFailure;  // of a BytesFunction
    int HTTPStatus = 0;
    bool Exited = false;  // with code 0, which ends the call as a return would
    std::map<Block, std::string> Blocks;
  };
  Exchange& Current() { return current_; }

 private:
  Plugin();

  std::unique_ptr<engine::Instance> instance_;
  Exchange current_;
  Block lastBlock_ = kNoBlock;
};

}  // namespace qx::wasm
