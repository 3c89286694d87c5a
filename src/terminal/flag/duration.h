#pragma once

#include "base/time/time.h"
#include "platform/cli/value.h"

namespace qx::flag {

// A duration that may also count days and weeks, such as "1w2d" or "1.5d".
class Duration final : public cli::Value {
 public:
  explicit Duration(time::Duration initial = {}) : value_(initial) {}

  Status Set(std::string_view text) override;
  std::string String() const override { return {}; }
  std::string_view Type() const override { return "duration"; }

  time::Duration Value() const { return value_; }
  bool IsNegative() const { return value_ < time::Duration::zero(); }

 private:
  time::Duration value_;
};

}  // namespace qx::flag
