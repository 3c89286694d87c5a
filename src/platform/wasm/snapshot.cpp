// A snapshot is the members of wabt's module description in order, as this machine lays them out. One walk serves both
// directions. Exception handling is off, so there are no tags, and no handler can be reached.

#include <cstring>
#include <type_traits>

#include "platform/wasm/program.h"

namespace qx::wasm::engine {
namespace {

using namespace wabt::interp;

class Saver {
 public:
  void Bytes(void* data, size_t size) { bytes_.append(static_cast<const char*>(data), size); }
  uint64_t Count(uint64_t count) {
    Bytes(&count, sizeof count);
    return count;
  }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Past the end it reads nothing, and remembers that it tried.
class Loader {
 public:
  explicit Loader(std::string_view bytes) : rest_(bytes) {}

  void Bytes(void* data, size_t size) {
    if (size == 0 || !has(size)) return;
    std::memcpy(data, rest_.data(), size);
    rest_.remove_prefix(size);
  }
  uint64_t Count(uint64_t) {
    uint64_t count = 0;
    Bytes(&count, sizeof count);
    return has(count) ? count : 0;
  }
  bool Complete() const { return !overrun_ && rest_.empty(); }

 private:
  bool has(uint64_t size) {
    overrun_ |= size > rest_.size();
    return !overrun_;
  }

  std::string_view rest_;
  bool overrun_ = false;
};

// wabt offers no way to the bytes of an instruction stream, but they are its only member.
Buffer& bytesOf(Istream& stream) {
  static_assert(std::is_standard_layout_v<Istream> && sizeof(Istream) == sizeof(Buffer));
  return reinterpret_cast<Buffer&>(stream);
}

std::unique_ptr<ExternType> blankType(ExternKind kind) {
  switch (kind) {
    case ExternKind::Table: return std::make_unique<TableType>(ValueType::FuncRef, wabt::Limits());
    case ExternKind::Memory: return std::make_unique<MemoryType>(wabt::Limits());
    case ExternKind::Global: return std::make_unique<GlobalType>(ValueType::I32, Mutability::Const);
    default: return std::make_unique<FuncType>(ValueTypes(), ValueTypes());
  }
}

template <class Archive>
class Walk {
 public:
  explicit Walk(Archive& archive) : archive_(archive) {}

  void Module(ModuleDesc& module) {
    const FuncType type({}, {});
    const FuncDesc function{type, {}, 0, {}};
    list(module.func_types, type);
    list(module.imports, {ImportType("", "", type.Clone())});
    list(module.funcs, function);
    list(module.tables, {TableType(ValueType::FuncRef, {})});
    list(module.memories, {MemoryType(wabt::Limits())});
    list(module.globals, {GlobalType(ValueType::I32, Mutability::Const), function});
    list(module.exports, {ExportType("", type.Clone()), 0});
    list(module.elems, {{}, ValueType::FuncRef, SegmentMode::Active, 0, function});
    list(module.datas, {{}, SegmentMode::Active, 0, function});
    each(module.starts, bytesOf(module.istream));
  }

 private:
  template <class T>
  void list(std::vector<T>& elements, const T& blank) {
    const uint64_t count = archive_.Count(elements.size());
    elements.reserve(count);
    while (elements.size() < count) elements.push_back(blank);
    for (T& element : elements) one(element);
  }

  template <class... Members>
  void each(Members&... members) {
    (one(members), ...);
  }

  template <class Plain>
  void one(Plain& value) {
    static_assert(std::is_trivially_copyable_v<Plain>);
    archive_.Bytes(&value, sizeof value);
  }

  template <class Sequence>
  void run(Sequence& elements) {
    static_assert(std::is_trivially_copyable_v<typename Sequence::value_type>);
    elements.resize(archive_.Count(elements.size()));
    archive_.Bytes(elements.data(), elements.size() * sizeof elements[0]);
  }

  template <class Plain>
  void one(std::vector<Plain>& elements) {
    run(elements);
  }
  void one(std::string& text) { run(text); }
  void one(wabt::Limits& limits) { each(limits.initial, limits.max, limits.has_max); }
  void one(FuncType& type) { each(type.params, type.results); }
  void one(TableType& type) { each(type.element, type.limits); }
  void one(MemoryType& type) { each(type.limits); }
  void one(GlobalType& type) { each(type.type, type.mut); }
  void one(ImportDesc& import) { each(import.type.module, import.type.name, import.type.type); }
  void one(FuncDesc& function) { each(function.type, function.locals, function.code_offset); }
  void one(TableDesc& table) { each(table.type); }
  void one(MemoryDesc& memory) { each(memory.type); }
  void one(GlobalDesc& global) { each(global.type, global.init_func); }
  void one(ExportDesc& exported) { each(exported.type.name, exported.type.type, exported.index); }
  void one(ElemDesc& part) { each(part.elements, part.type, part.mode, part.table_index, part.init_func); }
  void one(DataDesc& part) { each(part.data, part.mode, part.memory_index, part.init_func); }

  void one(std::unique_ptr<ExternType>& type) {
    ExternKind kind = type->kind;
    one(kind);
    if (kind != type->kind) type = blankType(kind);
    if (auto* function = wabt::dyn_cast<FuncType>(type.get())) one(*function);
    if (auto* table = wabt::dyn_cast<TableType>(type.get())) one(*table);
    if (auto* memory = wabt::dyn_cast<MemoryType>(type.get())) one(*memory);
    if (auto* global = wabt::dyn_cast<GlobalType>(type.get())) one(*global);
  }

  Archive& archive_;
};

}  // namespace

std::string Snapshot(Program& program) {
  Saver saver;
  Walk(saver).Module(program.Description);
  return saver.Take();
}

Fault Restore(std::string_view snapshot, ProgramPtr& program) {
  program = std::make_shared<Program>();
  Loader loader(snapshot);
  Walk(loader).Module(program->Description);
  if (!loader.Complete()) return "the snapshot is malformed";
  return std::nullopt;
}

std::string SnapshotFormat() { return "wabt-" WABT_VERSION_STRING "-" QX_PROCESSOR "-v1"; }

}  // namespace qx::wasm::engine
