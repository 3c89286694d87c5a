/*
 * Joins pieces of text and puts context before an error's message: "timeout" under "sending"
 * becomes "sending: timeout", while an empty context changes nothing.
 */
#include "runtime/result.h"

namespace qx {

std::string Concat(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  for (const std::string_view piece : pieces) joined += piece;
  return joined;
}

Error WithContext(Error error, std::string_view context) {
  if (!context.empty()) error.Message = Concat({context, ": ", error.Message});
  return error;
}

}  // namespace qx
