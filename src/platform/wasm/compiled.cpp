/*
 * Runs programs that were compiled to C behind engine::Instance. engine::Start binds the offered
 * host functions in the order of the program's imports, makes an instance and instantiates it.
 * Instantiation and later export calls take the same path through run, which holds the runtime's
 * mutex, initialises the program on first use and enters the module under guarded. The module
 * reaches the host through RunImport, where a failing function leaves its fault in the Caller and
 * traps. The trap lands in guarded, and run makes a fault of it.
 */
#include "platform/wasm/compiled.h"

#include <wasm-rt-impl.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#if WASM_RT_MEMCHECK_SIGNAL_HANDLER
#error "compiled modules must check each access to their memory themselves"
#endif

namespace qx::wasm {

namespace compiled {

// Make gets a pointer to this, so it has to keep its address for as long as the instance lives. It
// is therefore a member of Compiled, which cannot be copied.
struct Caller {
  std::vector<engine::Import> Bound;  // by the program's import index
  engine::Fault Fault;                // of the host function that ended the call
};

}  // namespace compiled

namespace {

using compiled::Caller;
using compiled::Program;

// Takes the place of an export's index in run and guarded. A real index is a position in Exports,
// which cannot get this high.
constexpr size_t kInstantiate = SIZE_MAX;

// The runtime keeps the target of a trap's jump, the depth of calls and the table of function types in globals. So one
// call runs at a time in the whole process, and none runs inside another, which would take over the target.
std::mutex& runtimeMutex() {
  // Never destroyed, so a thread that still calls a module while the process exits does not lock a
  // mutex that is gone.
  static std::mutex& mutex = *new std::mutex;
  return mutex;
}
thread_local bool inCall = false;

// Under the runtime's mutex.
void initialise(const Program& program) {
  // Programs are told apart by address, so each has to stay where it is for the life of the
  // process.
  static std::vector<const Program*>& initialised = *new std::vector<const Program*>;
  if (std::find(initialised.begin(), initialised.end(), &program) != initialised.end()) return;
  if (initialised.empty()) wasm_rt_init();
  program.InitModule();
  initialised.push_back(&program);
}

// For traps that the module raised itself. A failed host function also arrives as a trap, but run
// then gives that function's text instead.
std::string trapText(int trap) {
  switch (trap) {
    case WASM_RT_TRAP_OOB: return "out of bounds memory or table access";
    case WASM_RT_TRAP_EXHAUSTION: return "call stack exhausted";
    case WASM_RT_TRAP_INT_OVERFLOW: return "integer overflow";
    case WASM_RT_TRAP_DIV_BY_ZERO: return "integer divide by zero";
    case WASM_RT_TRAP_INVALID_CONVERSION: return "invalid conversion to integer";
    case WASM_RT_TRAP_UNREACHABLE: return "unreachable executed";
    case WASM_RT_TRAP_CALL_INDIRECT: return "invalid indirect call";
    default: return "trap " + std::to_string(trap);
  }
}

// Gives the trap, or none. A trap jumps back into this frame across the module's own, which hold nothing to destroy.
[[gnu::noinline]] int guarded(const Program& program, void* instance, size_t exported) {
  // Returns twice, as setjmp does: first with no trap, and again with the trap's code if the
  // module traps below. A division by zero inside Call thus comes back here as
  // WASM_RT_TRAP_DIV_BY_ZERO.
  const int trap = wasm_rt_impl_try();
  if (trap != WASM_RT_TRAP_NONE) return trap;
  if (exported == kInstantiate) {
    program.Instantiate(instance);
  } else {
    program.Call(instance, exported);
  }
  return WASM_RT_TRAP_NONE;
}

// Everything it makes is gone by the time RunImport traps.
[[gnu::noinline]] bool runBound(Caller& caller, size_t index, std::initializer_list<uint64_t> arguments,
                                uint64_t& result) {
  // An exception must not unwind through the module's C frames, so it ends here and becomes a
  // fault like any other.
  try {
    caller.Fault = caller.Bound[index].Run(std::vector<uint64_t>(arguments), result);
  } catch (const std::exception& exception) {
    caller.Fault = exception.what();
  }
  return !caller.Fault;
}

class Compiled final : public engine::Instance {
 public:
  explicit Compiled(const Program& program) : program_(program) {}
  Compiled(const Compiled&) = delete;
  ~Compiled() override {
    // Null when an import did not match, as Make has not run then. An instance whose instantiation
    // trapped is freed here too.
    if (instance_ != nullptr) program_.Free(instance_);
  }

  engine::Fault Start(const std::vector<engine::Import>& imports);

  bool Exports(std::string_view name) const override { return index(name).has_value(); }
  engine::Fault Call(std::string_view name) override;
  char* Memory() const override { return program_.Memory(instance_).data(); }
  uint64_t MemorySize() const override { return program_.Memory(instance_).size(); }

 private:
  std::optional<size_t> index(std::string_view name) const {
    const auto found = std::find(program_.Exports.begin(), program_.Exports.end(), name);
    if (found == program_.Exports.end()) return std::nullopt;
    return found - program_.Exports.begin();
  }
  engine::Fault run(size_t exported);

  const Program& program_;
  Caller caller_;
  void* instance_ = nullptr;
};

engine::Fault Compiled::Start(const std::vector<engine::Import>& imports) {
  // Goes by the program's order, not the offered one, so that Bound[i] is what RunImport finds for
  // import i. Where two offered imports share a name, the first counts.
  for (const compiled::ImportType& wanted : program_.Imports) {
    const auto found = std::find_if(imports.begin(), imports.end(), [&](const engine::Import& offered) {
      return offered.Namespace == wanted.Namespace && offered.Name == wanted.Name;
    });
    const std::string name = std::string(wanted.Namespace) + "." + std::string(wanted.Name);
    if (found == imports.end()) return "unknown import " + name;
    // Compared letter by letter: an import wanted as "ii:I" and offered as "II:I" is refused
    // before an instance is made.
    if (found->Signature != wanted.Signature) {
      return "import " + name + " is " + std::string(wanted.Signature) + ", not " + std::string(found->Signature);
    }
    caller_.Bound.push_back(*found);
  }
  instance_ = program_.Make(&caller_);
  return run(kInstantiate);
}

engine::Fault Compiled::Call(std::string_view name) {
  const std::optional<size_t> exported = index(name);
  if (!exported) return "unknown function: " + std::string(name);
  return run(*exported);
}

engine::Fault Compiled::run(size_t exported) {
  // Has to come before the lock: the mutex is not recursive, and this thread already holds it when
  // a host function gets here. Other threads have their own flag and wait at the lock.
  if (inCall) return "a call of a compiled module cannot run inside another";
  const std::lock_guard lock(runtimeMutex());
  initialise(program_);
  caller_.Fault.reset();
  inCall = true;
  const int trap = guarded(program_, instance_, exported);
  // Reached after a trap as well, because the jump ends in guarded, which then returns normally.
  inCall = false;
  if (trap == WASM_RT_TRAP_NONE) return std::nullopt;
  // The host function's text goes first, since its trap says only "unreachable executed". A fault
  // "no block 7" gives "wasm error: no block 7".
  return "wasm error: " + (caller_.Fault ? *std::exchange(caller_.Fault, std::nullopt) : trapText(trap));
}

}  // namespace

uint64_t compiled::RunImport(Caller& caller, size_t index, std::initializer_list<uint64_t> arguments) {
  uint64_t result = 0;
  // Does not return. The jump runs no destructors, so the vector and any exception have to stay
  // inside runBound.
  if (!runBound(caller, index, arguments, result)) wasm_rt_trap(WASM_RT_TRAP_UNREACHABLE);
  return result;
}

engine::Fault engine::Start(const compiled::Program& program, const std::vector<Import>& imports,
                            std::unique_ptr<Instance>& instance) {
  auto started = std::make_unique<Compiled>(program);
  if (Fault fault = started->Start(imports)) return fault;
  instance = std::move(started);
  return std::nullopt;
}

}  // namespace qx::wasm
