#pragma once

#include <cstdint>

#include "platform/cli/value.h"

namespace qx::flag {

// An octal number of at least three digits.
Result<uint32_t> ParseFileMode(std::string_view text);

class FileMode final : public cli::Value {
 public:
  explicit FileMode(uint32_t initial = 0600) : value_(initial) {}

  Status Set(std::string_view text) override;
  std::string String() const override;  // the permission bits only
  std::string_view Type() const override { return "filemode"; }

  uint32_t Value() const { return value_; }

 private:
  uint32_t value_;
};

}  // namespace qx::flag
