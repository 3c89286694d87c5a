#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/io/stream.h"
#include "base/result/result.h"

namespace qx::input {

struct Element {
  std::string Text;     // the source text of a JSON value, or a trimmed line
  bool IsJSON = false;  // if so, it is well-formed
};

// Reads what was piped into a command, each element as soon as it is complete. The very first byte decides the form:
// "[" a JSON array, "{" a stream of JSON values, anything else lines, of which the blank ones are skipped.
class InputReader {
 public:
  // Of one element. Items and names are far smaller; what passes it is a mistake, such as an endless input.
  static constexpr size_t kMaxElementSize = 16 << 20;

  explicit InputReader(io::Reader& source) : input_(source) {}

  // Nothing at the end of the input. An array that is cut off is an error.
  Result<std::optional<Element>> Next();

  // Stops at the first failure. That of the handler comes back through Wrap.
  using Handler = std::function<Status(const Element&)>;
  Status ForEach(const Handler& handle);

  // Says which element or line was being processed.
  Error Wrap(const Error& failure) const;

 private:
  enum class Mode { kUnknown, kArray, kStream, kLines, kEnded };

  Status chooseMode();
  Result<std::optional<Element>> nextInArray();
  Result<std::optional<Element>> nextInStream();
  Result<std::optional<Element>> nextLine();

  io::BufferedReader input_;
  Mode mode_ = Mode::kUnknown;
  size_t count_ = 0;
};

}  // namespace qx::input
