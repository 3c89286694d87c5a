#pragma once

#include "base/result/result.h"

namespace qx::os {

// A library that is loaded when it is first needed, so that other runs do not pay for it. It is never unloaded.
class SharedLibrary {
 public:
  static Result<SharedLibrary> Open(const char* file);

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
