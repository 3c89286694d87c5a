#pragma once

#include "base/result/result.h"
#include "core/errors/errors.h"

namespace qx::api {

// The result, with a failure turned into a core error of kind Network that has the failure's text as its message.
template <class T>
Result<T> AsNetworkError(Result<T> result) {
  if (result) return result;
  return errors::WrapNetworkError(result.error(), result.error().Message());
}

}  // namespace qx::api
