#pragma once

#include <functional>
#include <vector>

#include "base/time/time.h"

// Item sources report what was revealed from a background task. These give them a bounded chance to finish at exit.
namespace qx::command {

// Sends what is pending and waits for at most the given time. It may outlive its caller, so it owns what it uses.
using ItemUsageReporter = std::function<void(time::Duration)>;

void TrackItemUsageReporting(ItemUsageReporter reporter);

// Waits for all tracked reporters at once, and forgets them. What is unsent after the budget is dropped.
void WaitForPendingItemUsageReports(time::Duration budget = 1s);

}  // namespace qx::command
