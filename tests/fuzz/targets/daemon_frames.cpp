#include "fuzz/fuzz.h"
#include "platform/rpc/frame.h"
#include "platform/rpc/rpc.h"
#include "state/daemon/memory_cache.h"

namespace qx::fuzz {

// The input as what a client sends to the daemon, which answers in whole frames, and as what a client gets back.
void Run(std::string_view input) {
  daemon::MemoryCache cache([](std::string_view) {});
  io::StringReader calls{std::string(input)};
  io::StringWriter answers;
  Ignore(rpc::Serve(calls, answers, [&](auto method, auto argument) { return cache.Answer(method, argument); }));

  io::StringReader sent(answers.Text());
  Result<std::string> frame = rpc::ReadFrame(sent);
  while (frame) frame = rpc::ReadFrame(sent);
  REQUIRE(frame.error().Is(io::ErrEOF));

  io::StringReader replies{std::string(input)};
  io::StringWriter discarded;
  rpc::Client client({.In = replies, .Out = discarded});
  for (int call = 0; call < 3; ++call) Ignore(client.Call(daemon::kGetMethod, "key"));
}

}  // namespace qx::fuzz
