#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"

namespace qx::json {
class Reader;
class Writer;
}  // namespace qx::json

namespace qx::sdk {

// A link of a plugin record, or none. It keeps its text as written.
class URL {
 public:
  URL() = default;
  // For an address written in the source. A malformed one stops the program.
  URL(const char* address);
  static Result<URL> Parse(std::string_view address);

  bool empty() const { return text_.empty(); }
  const std::string& String() const { return text_; }

  Status ReadJSON(json::Reader& reader);
  void WriteJSON(json::Writer& writer) const;

 private:
  std::string text_;
};

}  // namespace qx::sdk
