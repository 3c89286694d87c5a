#include "platform/wasm/plugin.h"

#include "base/io/stream.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "platform/wasm/engine.h"
#include "platform/wasm/kernel.h"

namespace qx::wasm {
namespace {

// Runs the module's constructors, where it has any.
constexpr std::string_view kInitializer = "_initialize";

Status check(engine::Fault fault) { return fault ? Error(std::move(*fault)) : Status(); }

Result<engine::ProgramPtr> translate(std::string_view module) {
  engine::ProgramPtr program;
  QX_TRY(check(engine::Translate(module, program)));
  return program;
}

Result<engine::ProgramPtr> translateThroughCache(std::string_view module, std::string_view cacheDir) {
  const std::string entry = path::Join(cacheDir, engine::SnapshotFormat(), "program");
  engine::ProgramPtr program;
  if (const Result<std::string> snapshot = ReadCacheEntry(entry)) {
    if (const auto fault = engine::Restore(*snapshot, program)) return Fail("{}: {}", ErrCacheEntry, *fault);
  } else if (snapshot.error().Is(ErrCacheEntry)) {
    return snapshot.error();
  } else if (os::IsNotExist(snapshot.error())) {
    program = QX_TRY(translate(module));
    QX_TRY(os::MkdirAll(path::Dir(entry)));
    QX_TRY(os::WriteFile(entry, engine::Snapshot(*program)));
  } else {
    return snapshot.error();
  }
  return program;
}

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

Result<std::string> ReadCacheEntry(std::string_view entry) {
  constexpr size_t kLimit = 256 << 20;
  os::File file = QX_TRY(os::OpenRegular(entry));
  Result<std::string> bytes = io::ReadAtMost(file, kLimit, entry, QX_TRY(file.Stat()).Size);
  if (!bytes && bytes.error().Is(io::ErrTooLarge)) return Fail("{}: {}", ErrCacheEntry, bytes.error().Message());
  return bytes;
}

HostFunction BytesFunction(std::string_view space, std::string_view name, size_t inputs,
                           std::function<Result<std::string>(Inputs)> run) {
  constexpr std::string_view kLongest = "IIII:I";
  return {space, name, kLongest.substr(kLongest.find(':') - inputs),
          [run = std::move(run)](Plugin& plugin, Arguments blocks) -> Result<Block> {
            std::vector<std::string> taken;
            for (const Block block : blocks) taken.push_back(QX_TRY(plugin.TakeBlock(block)));
            Result<std::string> output = run(taken);
            if (output) return plugin.NewBlock(*std::move(output));
            plugin.Current().LastFailure = output.error().Message();
            return kNoBlock;
          }};
}

Plugin::Plugin() : instance_(std::make_unique<engine::Instance>()) {}
Plugin::~Plugin() = default;

Result<std::unique_ptr<Plugin>> Plugin::New(Manifest manifest, const task::Context& context) {
  QX_TRY(context.Check());
  engine::ProgramPtr program =
      QX_TRY(manifest.CacheDir.empty() ? translate(manifest.Module)
                                       : translateThroughCache(manifest.Module, manifest.CacheDir));

  std::unique_ptr<Plugin> plugin(new Plugin);
  std::vector<engine::Import> imports;
  const auto offer = [&](std::vector<HostFunction> functions) {
    for (HostFunction& function : functions) imports.push_back(importOf(std::move(function), *plugin));
  };
  offer(KernelFunctions(std::move(manifest.AllowedHosts)));
  if (manifest.WASI) offer(WASIFunctions());
  offer(std::move(manifest.Functions));

  QX_TRY(check(plugin->instance_->Start(std::move(program), imports)));
  if (plugin->instance_->Exports(kInitializer)) QX_TRY(plugin->Call(kInitializer, ""));
  return plugin;
}

Result<std::string> Plugin::Call(std::string_view name, std::string input) {
  current_ = {.Input = std::move(input)};
  const Status ran = check(instance_->Call(name));
  Exchange done = std::exchange(current_, {});
  QX_TRY(ran);
  if (done.Error) return Error(std::move(*done.Error));
  return std::move(done.Output);
}

Block Plugin::NewBlock(std::string bytes) {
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
  if (offset > limit || size > limit - offset) return Fail("out of bounds memory access: {} bytes at {}", size, offset);
  return std::span(instance_->Memory() + offset, size);
}

}  // namespace qx::wasm
