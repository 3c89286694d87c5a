#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/wasm/engine.h"

// Modules that wasm2c turned into C at build time, and the glue that modules/compiled.cmake writes around each. The
// code checks every access to the module's memory and tables itself, and reaches nothing but the imports, each of which
// calls the host function bound to it.
namespace qx::wasm::compiled {

struct Caller;

struct ImportType {
  std::string_view Namespace;
  std::string_view Name;
  std::string_view Signature;  // as HostFunction's
};

// What the glue knows of one module. An instance is the glue's; Instantiate and Call may trap.
struct Program {
  std::string_view Name;
  std::span<const ImportType> Imports;
  std::span<const std::string_view> Exports;  // those without parameters
  void (*InitModule)();
  void* (*Make)(Caller* caller);
  void (*Instantiate)(void* instance);
  void (*Call)(void* instance, size_t exported);
  std::span<char> (*Memory)(void* instance);
  void (*Free)(void* instance);
};

// For the glue's imports: runs the host function bound to the import, and traps when it fails, which ends the export
// call in progress with its fault.
uint64_t RunImport(Caller& caller, size_t index, std::initializer_list<uint64_t> arguments);

}  // namespace qx::wasm::compiled

namespace qx::wasm::engine {

// Imports that the program does not ask for are ignored.
Fault Start(const compiled::Program& program, const std::vector<Import>& imports, std::unique_ptr<Instance>& instance);

}  // namespace qx::wasm::engine
