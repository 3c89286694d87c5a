#pragma once

#include <functional>
#include <thread>

namespace qx::task {

// Starts the work on a new thread that may run on any of the process's CPUs but the caller's, and `alsoAvoid`, until it
// starts. Some kernels put a new thread on the CPU of the one that starts it, where it waits until that one blocks:
// milliseconds that the work was meant to overlap. Its stack is of a fixed size, whatever the limit on the main
// thread's. Throws std::system_error as std::thread does.
std::thread StartThread(std::function<void()> work, int alsoAvoid = -1);

}  // namespace qx::task
