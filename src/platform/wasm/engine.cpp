/*
 * Runs modules in wabt's interpreter. Translate reads a binary into a Program, and Interpret moves
 * that into the store of a new instance, binds the imports, instantiates the module and keeps its
 * memory and exported functions for later calls. Host functions are wrapped by bind, which
 * converts between wabt's typed values and plain 64-bit numbers. Invalid modules, unknown imports,
 * traps and standard exceptions all come back as the text of a Fault.
 */
#include "platform/wasm/engine.h"

#include <wabt/binary-reader.h>
#include <wabt/interp/binary-reader-interp.h>

#include <algorithm>
#include <map>

#include "platform/wasm/program.h"

namespace qx::wasm::engine {
namespace {

namespace interp = wabt::interp;

// Every letter but "i" counts as 64 bits, and an empty half gives no types.
interp::ValueTypes typesOf(std::string_view letters) {
  interp::ValueTypes types;
  for (const char letter : letters) types.push_back(letter == 'i' ? wabt::Type::I32 : wabt::Type::I64);
  return types;
}

// The wrapper holds its own copies of the type and of Run, so the offered imports need not outlive
// the start.
interp::Ref bind(interp::Store& store, const Import& import) {
  const size_t colon = import.Signature.find(':');
  // For "Ii:" the colon is at 2: the parameters are I64 and I32, and the rest after it is empty,
  // so there is no result.
  const interp::FuncType type(typesOf(import.Signature.substr(0, colon)), typesOf(import.Signature.substr(colon + 1)));
  const auto call = [type, run = import.Run](interp::Thread& thread, const interp::Values& parameters,
                                             interp::Values& results, interp::Trap::Ptr* trap) {
    std::vector<uint64_t> arguments;
    for (size_t i = 0; i < parameters.size(); ++i) {
      const bool narrow = type.params[i] == wabt::Type::I32;
      // Each value is read in the width of its type. A narrow one is widened with zeros, so an i32
      // of -1 reaches the host function as 4294967295.
      arguments.push_back(narrow ? parameters[i].Get<uint32_t>() : parameters[i].Get<uint64_t>());
    }
    uint64_t result = 0;
    if (const Fault fault = run(arguments, result)) {
      *trap = interp::Trap::New(thread.store(), *fault);
      return wabt::Result::Error;
    }
    // Without a declared result there is no results[0] to write, and the host function's number is
    // dropped. A narrow result keeps its low 32 bits.
    if (!type.results.empty()) {
      const bool narrow = type.results[0] == wabt::Type::I32;
      results[0] = narrow ? interp::Value::Make(static_cast<uint32_t>(result)) : interp::Value::Make(result);
    }
    return wabt::Result::Ok;
  };
  return interp::HostFunc::New(store, type, call).ref();
}

// The sizes that a module asks for can exceed what the machine has.
template <class Work>
Fault guarded(Work work) {
  try {
    return work();
  } catch (const std::exception& exception) {
    return exception.what();
  }
}

}  // namespace

Fault Translate(std::string_view binary, ProgramPtr& program) {
  return guarded([&]() -> Fault {
    // Set before the binary is read, so after a failure the pointer is not null either. Only the
    // fault tells whether the program is usable.
    program = std::make_shared<Program>();
    wabt::Errors errors;
    if (Succeeded(interp::ReadBinaryInterp("", binary.data(), binary.size(), {}, &errors, &program->Description))) {
      return std::nullopt;
    }
    return errors.empty() ? "invalid module" : "invalid module: " + errors.front().message;
  });
}

namespace {

class Interpreted final : public Instance {
 public:
  Fault Start(ProgramPtr program, const std::vector<Import>& imports);

  bool Exports(std::string_view name) const override;
  Fault Call(std::string_view name) override;
  char* Memory() const override;
  uint64_t MemorySize() const override;

 private:
  // The store is never collected, so references stay good for as long as it lives.
  struct State {
    // Declared first and so destroyed last: the pointers below sign off from the store when they
    // go.
    interp::Store store;
    interp::Memory::Ptr memory;
    // std::less<> lets a string_view be looked up without making a string of it.
    std::map<std::string, interp::Func::Ptr, std::less<>> functions;
  };
  std::unique_ptr<State> state_ = std::make_unique<State>();
};

Fault Interpreted::Start(ProgramPtr program, const std::vector<Import>& imports) {
  return guarded([&]() -> Fault {
    interp::Store& store = state_->store;
    // Empties the description that all holders of this ProgramPtr share, so one translation serves
    // one instance.
    const auto module = interp::Module::New(store, std::move(program->Description));

    // Instantiate matches these by position, so they follow the module's own order. Only names are
    // compared here; an import of the wrong type is turned down by Instantiate, through the trap.
    interp::RefVec bound;
    for (const interp::ImportType& wanted : module->import_types()) {
      const auto found = std::find_if(imports.begin(), imports.end(), [&](const Import& offered) {
        return offered.Namespace == wanted.module && offered.Name == wanted.name;
      });
      if (found == imports.end()) return "unknown import " + wanted.module + "." + wanted.name;
      bound.push_back(bind(store, *found));
    }

    interp::Trap::Ptr trap;
    const auto instance = interp::Instance::Instantiate(store, module.ref(), bound, &trap);
    if (!instance) return trap ? trap->message() : "the module did not start";

    // Only the first memory is kept. A module without one leaves the pointer null, and Memory and
    // MemorySize then give nullptr and 0.
    if (!instance->memories().empty()) state_->memory = store.UnsafeGet<interp::Memory>(instance->memories().front());
    for (size_t i = 0; i < module->export_types().size(); ++i) {
      const interp::ExportType& exported = module->export_types()[i];
      // Exported memories, globals and tables are skipped, but i still counts them, as exports()
      // has the same order as export_types().
      if (exported.type->kind != wabt::ExternalKind::Func) continue;
      state_->functions.emplace(exported.name, store.UnsafeGet<interp::Func>(instance->exports()[i]));
    }
    return std::nullopt;
  });
}

bool Interpreted::Exports(std::string_view name) const { return state_->functions.count(name) > 0; }

Fault Interpreted::Call(std::string_view name) {
  const auto found = state_->functions.find(name);
  if (found == state_->functions.end()) return "unknown function: " + std::string(name);
  // The call below passes no arguments, so a function that expects some has to be refused first.
  if (!found->second->type().params.empty()) return "function " + std::string(name) + " takes parameters";

  return guarded([&]() -> Fault {
    // The interpreter writes into this, so it needs a place for each result, though they are
    // dropped afterwards.
    interp::Values results(found->second->type().results.size());
    interp::Trap::Ptr trap;
    if (Succeeded(found->second->Call(state_->store, {}, results, &trap))) return std::nullopt;
    return "wasm error: " + (trap ? trap->message() : "the call failed");
  });
}

// Asked for anew each time, because growth moves the bytes. The pointer carries no bounds; the
// caller checks against MemorySize.
char* Interpreted::Memory() const {
  return state_->memory ? reinterpret_cast<char*>(state_->memory->UnsafeData()) : nullptr;
}

uint64_t Interpreted::MemorySize() const { return state_->memory ? state_->memory->ByteSize() : 0; }

}  // namespace

Fault Interpret(ProgramPtr program, const std::vector<Import>& imports, std::unique_ptr<Instance>& instance) {
  auto interpreted = std::make_unique<Interpreted>();
  // On a fault the half-started instance is destroyed here, and the caller's pointer stays as it
  // was.
  if (Fault fault = interpreted->Start(std::move(program), imports)) return fault;
  instance = std::move(interpreted);
  return std::nullopt;
}

}  // namespace qx::wasm::engine
