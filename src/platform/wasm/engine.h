#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// wabt's interpreter, for this package only. wabt's headers compile only as C++17, and so must this one, which rules
// out Result.
namespace qx::wasm::engine {

// What went wrong, or nothing.
using Fault = std::optional<std::string>;

// A module that has been validated and translated into the interpreter's own instructions.
struct Program;
using ProgramPtr = std::shared_ptr<Program>;

Fault Translate(std::string_view binary, ProgramPtr& program);

// A program as bytes, and back. Restoring skips validation, so the bytes must be trusted as much as machine code, and
// come from an engine of the same SnapshotFormat.
std::string Snapshot(Program& program);
Fault Restore(std::string_view snapshot, ProgramPtr& program);
std::string SnapshotFormat();

struct Import {
  std::string_view Namespace;
  std::string_view Name;
  std::string_view Signature;  // as HostFunction's
  std::function<Fault(const std::vector<uint64_t>& arguments, uint64_t& result)> Run;
};

class Instance {
 public:
  Instance();
  ~Instance();

  // Uses up the program. Imports that it does not ask for are ignored.
  Fault Start(ProgramPtr program, const std::vector<Import>& imports);

  bool Exports(std::string_view name) const;

  // Runs an exported function without parameters, and drops its results.
  Fault Call(std::string_view name);

  // The module's memory, which moves whenever it grows.
  char* Memory() const;
  uint64_t MemorySize() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qx::wasm::engine
