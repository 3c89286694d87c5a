#include "peers/trustlog/error.h"

namespace qx::trustlog {

std::string Error::Message() const {
  if (Code == kCodeHTTP && HTTP) return fmt::format("trustlog [{}] HTTP {}: {}", Code, HTTP->Status, Context);
  if (Code == kCodeConnect && RPC) return fmt::format("trustlog [{}] code {}: {}", Code, RPC->Code, Context);
  return fmt::format("trustlog [{}]: {}", Code, Context);
}

}  // namespace qx::trustlog
