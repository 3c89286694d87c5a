#include "terminal/output/printable.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace qx::output {

std::string Printable::TypeName() const {
  const std::type_info& type = *operations_->Type;
  if (type == typeid(std::string)) return "string";
  const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, nullptr),
                                                    std::free);
  return name ? name.get() : type.name();
}

}  // namespace qx::output
