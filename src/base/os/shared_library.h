#pragma once

#include "base/result/result.h"

namespace qx::os {

// A library that is loaded when it is first needed, so that other runs do not pay for it. It is never unloaded.
class SharedLibrary {
 public:
  enum class Binding {
    // Each symbol that the library and those it needs take is looked for in the program first, as at start-up.
    kProgramFirst,
    // In the library and those it needs first: fewer places to look, for one that binds thousands as it loads. Only for
    // a library that reads no variable of the C library that changes while qx runs: of those that the program holds a
    // copy of (stdout, stderr, environ and __libc_single_threaded, in readelf --dyn-syms), it would see the C
    // library's own. Streams that qx never assigns are the same in both.
    kOwnFirst,
  };

  static Result<SharedLibrary> Open(const char* file, Binding binding = Binding::kProgramFirst);

  // Nothing checks the function's type: take it from the library's header.
  template <class Function>
  Status Bind(const char* name, Function*& function) const {
    function = reinterpret_cast<Function*>(QX_TRY(find(name)));
    return {};
  }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}

  Result<void*> find(const char* name) const;

  void* handle_;
};

}  // namespace qx::os
