#include "command/events_api/events_api.h"

namespace qx::command {

void RegisterEventsAPI(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "events-api",
            .Short = "Manage Events API integrations in your Torvane account",
            .Long = "Manage Events API integrations in your Torvane account. Requires a business account."},
           {RegisterEventsCreate});
}

}  // namespace qx::command
