#pragma once

#include "state/config/config.h"
#include "support/testing.h"
#include "velmo/request/consistency.h"

namespace qx {

// A configuration and a session directory of the test's own.
class Machine {
 public:
  Machine() { config::Set(MUST(config::Load(Home / "config"))); }
  ~Machine() {
    config::Set(nullptr);
    request::EnableReadReplica("");
  }

  TempDir Home;

 private:
  ScopedEnv temp_{"TMPDIR", Home.Path()};
  ScopedEnv device_{"QX_DEVICE", std::nullopt};
};

}  // namespace qx
