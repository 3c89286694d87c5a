#pragma once

#include "state/config/config.h"
#include "support/testing.h"

namespace qx {

// Gives a test its own home, temporary and runtime directory.
class InOwnHome : public testing::Test {
 protected:
  InOwnHome() { config::Set(nullptr); }

  TempDir home_;
  ScopedEnv variables_[5] = {{"HOME", home_.Path()},
                             {"TMPDIR", home_.Path()},
                             {"XDG_RUNTIME_DIR", home_.Path()},
                             {"XDG_CONFIG_HOME", std::nullopt},
                             {"QX_SOCK", std::nullopt}};
};

}  // namespace qx
