/*
 * Ties a module instance, compiled or interpreted, to the host functions it may call. Plugin::New
 * offers the kernel's functions, WASI's where the manifest asks for them and the manifest's own,
 * then starts the instance and runs its initializer. Plugin::Call sets up a fresh Exchange, lets
 * the export work on it through the host functions, and reads the output or the error from it
 * afterwards.
 */
#include "platform/wasm/plugin.h"

#include "platform/wasm/compiled.h"
#include "platform/wasm/engine.h"
#include "platform/wasm/kernel.h"

namespace qx::wasm {
namespace {

// Runs the module's constructors, where it has any.
constexpr std::string_view kInitializer = "_initialize";

Status check(engine::Fault fault) { return fault ? Error(std::move(*fault)) : Status(); }

Result<std::unique_ptr<engine::Instance>> start(const Manifest& manifest, const std::vector<engine::Import>& imports) {
  std::unique_ptr<engine::Instance> instance;
  // A compiled program goes first; Module is not looked at then.
  if (manifest.Compiled) {
    QX_TRY(check(engine::Start(*manifest.Compiled, imports, instance)));
  } else {
    engine::ProgramPtr program;
    QX_TRY(check(engine::Translate(manifest.Module, program)));
    QX_TRY(check(engine::Interpret(std::move(program), imports, instance)));
  }
  return instance;
}

// The import keeps a reference to the plugin, which therefore must not move while the instance
// lives. The engines know no Result, so only the text of an error crosses over.
engine::Import importOf(HostFunction function, Plugin& plugin) {
  return {function.Namespace, function.Name, function.Signature,
          [run = std::move(function.Run), &plugin](Arguments arguments, uint64_t& result) -> engine::Fault {
            const Result<uint64_t> ran = run(plugin, arguments);
            if (!ran) return ran.error().Message();
            result = *ran;
            return std::nullopt;
          }};
}

}  // namespace

HostFunction BytesFunction(std::string_view space, std::string_view name, size_t inputs,
                           std::function<Result<std::string>(Inputs)> run) {
  constexpr std::string_view kLongest = "IIII:I";
  // Cuts the signature from the end of the longest: the colon is at 4, so two inputs start at 2
  // and give "II:I". More than four would wrap below zero, and substr would throw.
  return {space, name, kLongest.substr(kLongest.find(':') - inputs),
          [run = std::move(run)](Plugin& plugin, Arguments blocks) -> Result<Block> {
            std::vector<std::string> taken;
            // The blocks are used up even if run then fails. An unknown number, or the same one
            // passed twice, aborts the export call, while a failure of run only gives kNoBlock and
            // sets LastFailure.
            for (const Block block : blocks) taken.push_back(QX_TRY(plugin.TakeBlock(block)));
            Result<std::string> output = run(taken);
            if (output) return plugin.NewBlock(*std::move(output));
            plugin.Current().LastFailure = output.error().Message();
            return kNoBlock;
          }};
}

Plugin::Plugin() = default;
Plugin::~Plugin() = default;

Result<std::unique_ptr<Plugin>> Plugin::New(Manifest manifest, const task::Context& context) {
  QX_TRY(context.Check());
  std::unique_ptr<Plugin> plugin(new Plugin);
  std::vector<engine::Import> imports;
  const auto offer = [&](std::vector<HostFunction> functions) {
    for (HostFunction& function : functions) imports.push_back(importOf(std::move(function), *plugin));
  };
  // The engines take the first import that matches, so a function of the manifest cannot replace
  // one of the kernel with the same namespace and name.
  offer(KernelFunctions(std::move(manifest.AllowedHosts)));
  if (manifest.WASI) offer(WASIFunctions());
  offer(std::move(manifest.Functions));

  plugin->instance_ = QX_TRY(start(manifest, imports));
  if (plugin->instance_->Exports(kInitializer)) QX_TRY(plugin->Call(kInitializer, ""));
  return plugin;
}

Result<std::string> Plugin::Call(std::string_view name, std::string input) {
  // Starts clean, so nothing from an earlier call shows through.
  current_ = {.Input = std::move(input)};
  const Status ran = check(instance_->Call(name));
  // Takes the state out before any return, so leftover blocks are freed on failure too.
  Exchange done = std::exchange(current_, {});
  // After an exit with code 0 a fault of the engine is passed over, and error and output count as
  // after a return.
  if (!done.Exited) QX_TRY(ran);
  if (done.Error) return Error(std::move(*done.Error));
  return std::move(done.Output);
}

Block Plugin::NewBlock(std::string bytes) {
  // Counts up before use, so the first block is 1 and 0 stays free for kNoBlock. The count goes on
  // across calls: a number kept from an earlier call finds nothing, not a newer block.
  current_.Blocks.emplace(++lastBlock_, std::move(bytes));
  return lastBlock_;
}

Result<std::string> Plugin::TakeBlock(Block block) {
  auto found = current_.Blocks.extract(block);
  if (!found) return Fail("no block {}", block);
  return std::move(found.mapped());
}

Result<std::span<char>> Plugin::Memory(uint64_t offset, uint64_t size) {
  const uint64_t limit = instance_->MemorySize();
  // Subtracts because offset + size could wrap around. With a limit of 65536 and an offset of
  // 65530, 6 bytes pass and 7 fail. The span is good only until the memory grows.
  if (offset > limit || size > limit - offset) return Fail("out of bounds memory access: {} bytes at {}", size, offset);
  return std::span(instance_->Memory() + offset, size);
}

}  // namespace qx::wasm
