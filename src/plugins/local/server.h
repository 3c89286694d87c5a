#pragma once

#include "plugins/sdk/schema/plugin.h"

namespace qx::localplugin {

// The whole of a local plugin's main function: answers qx until it hangs up, and gives the exit code. The needs-auth
// rules of credential usages are not served; only those of executables are.
//   int main() { return qx::localplugin::Serve(MyPlugin()); }
int Serve(const schema::Plugin& plugin);

}  // namespace qx::localplugin
