#pragma once

#include <string_view>

#include "core/errors/errors.h"

namespace qx::api {

// The result, with a failure wrapped in a core error of kind Server. The service's code can still be tested.
template <class T>
Result<T> AsServerError(Result<T> result, std::string_view clientMessage) {
  return errors::OrWrap(std::move(result), errors::ErrorType::kServer, clientMessage);
}

}  // namespace qx::api
