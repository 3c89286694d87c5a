#pragma once

#include <functional>
#include <memory>

#include "peers/sdk/client.h"

namespace qx::velmo {
class API;
}

// Joins the SDK core to the rest of the process.
//   const sdk::ClientMaker makeClient = sdk::PrepareClient();
//   const sdk::Client client = QX_TRY(makeClient(QX_TRY(deps.InitLazySession())));
namespace qx::sdk {

// Every client of a process acts as the user of the first facade given.
using ClientMaker = std::function<Result<Client>(const std::shared_ptr<velmo::API>& api)>;

// Starts loading the core in the background. Call it before signing in, so that the two overlap.
ClientMaker PrepareClient();

// For the ways out of the process: gives an early load that a command came to need five seconds to finish.
void WaitForWASMCacheSave();

}  // namespace qx::sdk
