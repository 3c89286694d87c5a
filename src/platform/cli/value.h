#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

namespace qx::cli {

// What a flag stores its text in. Keep implementations copyable: a command is copied to remember its command line.
class Value {
 public:
  virtual ~Value() = default;

  // Called once for each time the flag is given. An error refuses the text.
  virtual Status Set(std::string_view text) = 0;

  // The current value. Help shows it as the default unless it is empty.
  virtual std::string String() const = 0;

  // The placeholder in help, or empty for none. A value of the type "string" must survive Set(String()).
  virtual std::string_view Type() const = 0;

  // The stored texts of a comma-separated list, so that they can be rewritten in place. Null for other values.
  virtual std::vector<std::string>* Elements() { return nullptr; }

  // What a shell may offer after the flag.
  virtual std::vector<std::string> Completions() const { return {}; }
};

}  // namespace qx::cli
