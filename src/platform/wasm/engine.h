#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The engines that run modules, for this package only: wabt's interpreter and the code that wasm2c makes at build time
// (compiled.h). wabt's headers compile only as C++17, and so must this one, which rules out Result.
namespace qx::wasm::engine {

// What went wrong, or nothing.
using Fault = std::optional<std::string>;

// A module that has been validated and translated into the interpreter's own instructions.
struct Program;
using ProgramPtr = std::shared_ptr<Program>;

Fault Translate(std::string_view binary, ProgramPtr& program);

struct Import {
  std::string_view Namespace;
  std::string_view Name;
  std::string_view Signature;  // as HostFunction's
  std::function<Fault(const std::vector<uint64_t>& arguments, uint64_t& result)> Run;
};

// A module instance, interpreted or compiled.
class Instance {
 public:
  virtual ~Instance() = default;

  virtual bool Exports(std::string_view name) const = 0;

  // Runs an exported function without parameters, and drops its results.
  virtual Fault Call(std::string_view name) = 0;

  // The module's memory, which moves whenever it grows.
  virtual char* Memory() const = 0;
  virtual uint64_t MemorySize() const = 0;
};

// Uses up the program. Imports that it does not ask for are ignored.
Fault Interpret(ProgramPtr program, const std::vector<Import>& imports, std::unique_ptr<Instance>& instance);

}  // namespace qx::wasm::engine
